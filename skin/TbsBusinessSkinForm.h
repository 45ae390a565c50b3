#pragma once

#include "FrameState.h"
#include "TbsSkinCaptionButton.h"

#include <QElapsedTimer>
#include <QWidget>

#include <optional>

class QFontMetrics;
class TbsSkinData;
class TbsSkinPopupMenu;
class WindowMoves;

// The skinned frame of a window: a child that covers the window and draws
// its frame, caption strip and caption buttons, holds the client area with
// the window's controls, and handles the mouse on the frame. The window
// becomes frameless, with its corners cut away, and is moved by dragging
// the caption (by the program itself, exactly under the pointer, or by the
// window manager where that alone moves windows); it rolls up to its caption strip, maximises to the work area
// of its monitor and offers the system menu.
class TbsBusinessSkinForm : public QWidget
{
    Q_OBJECT
public:
    // The system menu's texts.
    static const QString MinimizeText, MaximizeText, RestoreText, RollUpText, CloseText;

    explicit TbsBusinessSkinForm(QWidget* form);
    ~TbsBusinessSkinForm() override;

    // Applies the skin to the window, once, before it is first shown: the
    // window's present size becomes its client area's, the controls move
    // into the client area at the same places, the window grows by the
    // frame, and every skinned control and menu of the window is drawn
    // from the skin.
    void setSkinData(const TbsSkinData* skin);

    QWidget* clientArea() const { return m_client; }
    TbsSkinCaptionButton* captionButton(TbsSkinCaptionButton::Kind kind) const;
    TbsSkinPopupMenu* systemMenu() const { return m_systemMenu; }

    bool isRolledUp() const;
    bool isMaximized() const;

    // The area of a window of this size that is left after its corners are cut.
    static QRegion shape(const QSize& size, const QList<int>& corners);

    // The caption as it fits in width: whole, or cut at its end with "...".
    static QString fittedCaption(const QString& caption, const QFontMetrics& metrics, int width);

    // The part of the caption strip that shows the caption and drags the window.
    QRect captionTextArea() const;

    // Who moves the window when its caption is dragged.
    const WindowMoves* moves() const { return m_moves; }

public slots:
    void toggleRollUp();
    void maximize();
    void restore();
    void minimize();
    void closeForm();
    // Built afresh from the window's state at each opening.
    void popupSystemMenu(const QPoint& screenPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Change = QRect (FrameState::*)(const QRect&, const QList<FrameState::Screen>&);
    void changeState(Change change);
    void setFormGeometry(const QRect& outer);
    void layoutFrame();
    void paintOutline(QPainter& painter, const QColor& color) const;
    void paintPatches(QPainter& painter, const QColor& color) const;
    void paintCaption(QPainter& painter, bool active) const;
    bool startSystemMove();

    QWidget* m_form;
    const TbsSkinData* m_skin = nullptr;
    QWidget* m_client = nullptr;
    TbsSkinCaptionButton* m_close = nullptr;
    TbsSkinCaptionButton* m_minimize = nullptr;
    TbsSkinCaptionButton* m_rollUp = nullptr;
    TbsSkinCaptionButton* m_sysMenu = nullptr;
    TbsSkinPopupMenu* m_systemMenu = nullptr;
    std::optional<FrameState> m_state;
    QElapsedTimer m_sysMenuPressed;

    WindowMoves* m_moves = nullptr;
    bool m_dragging = false;
    QPointF m_pressedAt;
    QPoint m_formAtPress;
};
