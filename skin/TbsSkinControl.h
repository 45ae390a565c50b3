#pragma once

class TbsSkinData;

// A control drawn from the skin once the skin is applied to it; until then
// it keeps Qt's own look. The skin outlives the control.
class TbsSkinControl
{
public:
    virtual ~TbsSkinControl() = default;

    void setSkinData(const TbsSkinData* skin)
    {
        m_skin = skin;
        skinChanged();
    }
    const TbsSkinData* skinData() const { return m_skin; }

protected:
    // The skin's height rule, colours and style take effect.
    virtual void skinChanged() = 0;

private:
    const TbsSkinData* m_skin = nullptr;
};
