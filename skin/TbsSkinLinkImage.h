#pragma once

#include <QLabel>

// A picture that stands for a web address.
class TbsSkinLinkImage : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl)
public:
    explicit TbsSkinLinkImage(QWidget* parent = nullptr);

    QString url() const { return m_url; }
    void setUrl(const QString& url) { m_url = url; }

private:
    QString m_url;
};
