#pragma once

#include <QLabel>

// One line of text that stands for a web address. It is drawn in its font
// without the underline, and in blue while the pointer is over it.
class TbsSkinLinkLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl)
public:
    explicit TbsSkinLinkLabel(QWidget* parent = nullptr);

    QString url() const { return m_url; }
    void setUrl(const QString& url) { m_url = url; }

    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_url;
    bool m_hovered = false;
};
