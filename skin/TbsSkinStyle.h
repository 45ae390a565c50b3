#pragma once

#include <QProxyStyle>

class TbsSkinData;

// The few primitives of Qt's own controls that the skin draws itself: the
// field and border of edits and of the tips box, and the skinned menus. Set
// on those widgets alone; everything else keeps the system's look.
class TbsSkinStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit TbsSkinStyle(const TbsSkinData& skin);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

private:
    void drawMenuItem(const QStyleOption* option, QPainter* painter) const;

    const TbsSkinData& m_skin;
};
