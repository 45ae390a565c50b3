#pragma once

#include <QLabel>
#include <QUrl>

class LinkHint;
class UrlOpener;

// A control that stands for a web address: the hand cursor, no keyboard
// focus, a hint (LinkHint), and a click, a press and release of the left
// button on it, that runs clicked() and then hands the address, unless it is
// empty, to the desktop's browser. A double-click opens it once.
class LinkControl : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url WRITE setUrl)
public:
    explicit LinkControl(QWidget* parent = nullptr);

    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url) { m_url = url; }

    // Where a click sends the address; with none, a click opens nothing.
    void setUrlOpener(UrlOpener* opener) { m_urlOpener = opener; }

    LinkHint* hint() const { return m_hint; }

signals:
    // The control's ordinary click event, before the address is opened.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QUrl m_url;
    UrlOpener* m_urlOpener = nullptr;
    LinkHint* m_hint;
    bool m_pressed = false;
};
