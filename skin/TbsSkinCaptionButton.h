#pragma once

#include "TbsSkinControl.h"

#include <QAbstractButton>

// A button of the skinned caption strip. It acts (clicked) when the left
// button is released over it after being pressed on it; its face follows
// the pointer, the press and the window's activation at once.
class TbsSkinCaptionButton : public QAbstractButton, public TbsSkinControl
{
    Q_OBJECT
public:
    enum class Kind
    {
        Close,
        Minimize,
        RollUp,
        SystemMenu,
    };

    TbsSkinCaptionButton(Kind kind, QWidget* parent);

    Kind kind() const { return m_kind; }

    // The roll-up button of a rolled-up window shows its restore faces.
    void setRestoreFaces(bool restore);
    bool hasRestoreFaces() const { return m_restore; }

    // The skin's size for this button.
    QSize skinSize() const;

signals:
    // The system-menu button was double-clicked.
    void doubleClicked();

protected:
    void skinChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void drawGlyph(QPainter& painter, const QColor& color) const;
    void updateName();

    Kind m_kind;
    bool m_restore = false;
};
