#pragma once

#include "TbsSkinLabel.h"

#include <QImage>

// One panel of the status bar: a label drawn like the bar, with a separator
// at its left edge. It paints its whole box itself, so a new text (the
// clock's, every second) repaints the panel alone.
class TbsSkinStatusPanel : public TbsSkinLabel
{
    Q_OBJECT
public:
    explicit TbsSkinStatusPanel(QWidget* parent = nullptr);

    // Draws the panel with this text ahead of time, so that showing the text
    // later only copies the picture. The clock prepares its next second this
    // way: the moment the second begins, only the copy lies between it and
    // the screen. A text shown that was not prepared is drawn as usual.
    void prepareText(const QString& text);
    // The text drawn ahead and still valid; empty when there is none.
    QString preparedText() const { return m_prepared.isNull() ? QString() : m_preparedText; }

protected:
    void skinChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    QRect paintFace(QPainter& painter, const TbsSkinData& skin) override;
    int skinHeight(const TbsSkinData& skin) const override;

private:
    QString m_preparedText;
    QImage m_prepared;
};
