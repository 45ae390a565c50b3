/*
 * Parses an INI-style skin description into TbsSkinData. Description splits the text into
 * "section/key" values, and its readers turn them into numbers, sizes, margins, colours, gradients
 * and faces. Each missing, repeated or malformed value adds a message to an optional error list
 * and reads as zero or an invalid colour. The constructor reads every key the skin uses.
 * fromStoredSkin loads a skin from the application's resources and stops the program on any error.
 * The caption font is fitted to its cell, and the style is built, on first use.
 */
#include "TbsSkinData.h"

#include "TbsSkinStyle.h"

#include <QFile>
#include <QFontMetrics>
#include <QHash>

namespace {

// The description text: INI sections of key=value lines, ';' starting a
// comment line.
class Description
{
public:
    Description(const QByteArray& text, QStringList* errors)
        : m_errors(errors)
    {
        // Trimming each line also removes a trailing carriage return, so CRLF text reads the same
        // as LF text.
        const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
        QString section;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString line = lines.at(i).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
                continue;
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                // Lines after a section header belong to that section until the next header.
                section = line.mid(1, line.size() - 2).trimmed();
                continue;
            }
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            // An index of -1 means there is no '=', and 0 means the key is empty. Lines before the
            // first section are errors too.
            if (equals <= 0 || section.isEmpty()) {
                error(QStringLiteral("line %1: not a key=value line in a section: %2")
                          .arg(i + 1)
                          .arg(line));
                continue;
            }
            // Keys are stored as "section/key", for example "frame/margins".
            const QString key = section + QLatin1Char('/') + line.left(equals).trimmed();
            if (m_values.contains(key))
                error(QStringLiteral("line %1: %2 given twice").arg(i + 1).arg(key));
            // A repeated key is reported, and its later value replaces the earlier one.
            m_values.insert(key, line.mid(equals + 1).trimmed());
        }
    }

    QString text(const QString& key)
    {
        const auto found = m_values.constFind(key);
        if (found == m_values.cend()) {
            error(key + QStringLiteral(" is missing"));
            return {};
        }
        return *found;
    }

    QStringList words(const QString& key, qsizetype count)
    {
        const QStringList found = text(key).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A missing key was already reported by text, so only a present key with the wrong count
        // is reported. Either way, callers get count empty words, which they can index safely.
        if (found.size() != count && m_values.contains(key)) {
            error(
                QStringLiteral("%1 needs %2 values, not %3").arg(key).arg(count).arg(found.size()));
            return QStringList(count, QString());
        }
        return found.size() == count ? found : QStringList(count, QString());
    }

    int number(const QString& key) { return toNumber(key, text(key)); }

    QList<int> numbers(const QString& key)
    {
        QList<int> result;
        const QStringList found = text(key).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& word : found)
            result.append(toNumber(key, word));
        return result;
    }

    QSize size(const QString& key)
    {
        const QStringList found = words(key, 2);
        // "16 14" gives QSize(16,14).
        return {toNumber(key, found.at(0)), toNumber(key, found.at(1))};
    }

    QMargins margins(const QString& key)
    {
        // The four values follow QMargins' order: left, top, right, bottom.
        const QStringList found = words(key, 4);
        return {toNumber(key, found.at(0)), toNumber(key, found.at(1)), toNumber(key, found.at(2)),
                toNumber(key, found.at(3))};
    }

    QColor color(const QString& key) { return toColor(key, text(key)); }

    SkinGradient gradient(const QString& key)
    {
        const QStringList found = words(key, 2);
        return {toColor(key, found.at(0)), toColor(key, found.at(1))};
    }

    SkinFace face(const QString& prefix)
    {
        // A face named P reads P.border, P.upper, P.lower and P.text.
        return {
            color(prefix + QStringLiteral(".border")), gradient(prefix + QStringLiteral(".upper")),
            gradient(prefix + QStringLiteral(".lower")), color(prefix + QStringLiteral(".text"))};
    }

    SkinFaces faces(const QString& prefix, const QString& other)
    {
        // With prefix "captionbuttons/", the normal face's border is read from
        // "captionbuttons/normal.border".
        return {face(prefix + QStringLiteral("normal")), face(prefix + QStringLiteral("hover")),
                face(prefix + QStringLiteral("pressed")), face(prefix + other)};
    }

private:
    int toNumber(const QString& key, const QString& word)
    {
        bool ok = false;
        const int value = word.toInt(&ok);
        // An empty word from a missing key is not reported a second time.
        if (!ok && m_values.contains(key))
            error(QStringLiteral("%1: %2 is not a whole number").arg(key, word));
        return ok ? value : 0;
    }

    QColor toColor(const QString& key, const QString& word)
    {
        static const QString Digits = QStringLiteral("0123456789abcdefABCDEF");
        // Only '#' followed by exactly six hexadecimal digits is accepted.
        bool ok = word.size() == 7 && word.startsWith(QLatin1Char('#'));
        for (qsizetype i = 1; ok && i < word.size(); ++i)
            ok = Digits.contains(word.at(i));
        if (!ok) {
            if (m_values.contains(key))
                error(QStringLiteral("%1: %2 is not a colour #RRGGBB").arg(key, word));
            return {};
        }
        return QColor::fromString(word);
    }

    void error(const QString& message)
    {
        if (m_errors)
            m_errors->append(message);
    }

    QHash<QString, QString> m_values;
    QStringList* m_errors;
};

QFont skinFont(const QString& family, int pixelSize, bool bold)
{
    QFont font(family);
    // Pixel sizes must be positive, so zero or a negative value becomes 1.
    font.setPixelSize(qMax(1, pixelSize));
    font.setBold(bold);
    // The Song faces are drawn crisp, as their embedded bitmaps are.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

} // namespace

TbsSkinData::TbsSkinData(const QByteArray& description, QStringList* errors)
{
    Description d(description, errors);
    const auto key = [](const char* name) {
        return QString::fromLatin1(name);
    };

    // The colours are listed in the order of the struct's members.
    colors = {d.color(key("colors/btnface")),      d.color(key("colors/window")),
              d.color(key("colors/btntext")),      d.color(key("colors/windowtext")),
              d.color(key("colors/highlight")),    d.color(key("colors/highlighttext")),
              d.color(key("colors/btnhighlight")), d.color(key("colors/btnshadow"))};

    frame.margins = d.margins(key("frame/margins"));
    frame.corners = d.numbers(key("frame/corners"));
    frame.minWidth = d.number(key("frame/minwidth"));
    frame.captionLeft = d.number(key("frame/captionleft"));
    frame.captionTop = d.number(key("frame/captiontop"));
    frame.captionBottom = d.number(key("frame/captionbottom"));
    frame.captionRight = d.number(key("frame/captionright"));
    // Both looks read the same keys under "frame/active" and "frame/inactive", for example
    // "frame/active.outline".
    for (auto [look, name] : {std::pair{&frame.active, "active"}, {&frame.inactive, "inactive"}}) {
        const QString prefix = QStringLiteral("frame/") + key(name);
        *look = {d.color(prefix + QStringLiteral(".outline")),
                 d.gradient(prefix + QStringLiteral(".face")),
                 d.color(prefix + QStringLiteral(".patch")),
                 d.color(prefix + QStringLiteral(".inner"))};
    }

    // The cell height is used as the first pixel size, and Caption::font shrinks it later. Any
    // nonzero bold value means bold.
    caption.m_face = skinFont(d.text(key("caption/font")), d.number(key("caption/cellheight")),
                              d.number(key("caption/bold")) != 0);
    caption.indent = d.number(key("caption/indent"));
    for (auto [look, name] :
         {std::pair{&caption.active, "active"}, {&caption.inactive, "inactive"}}) {
        const QString prefix = QStringLiteral("caption/") + key(name);
        *look = {d.color(prefix + QStringLiteral(".text")),
                 d.color(prefix + QStringLiteral(".light")),
                 d.color(prefix + QStringLiteral(".shadow"))};
    }

    captionButtons.close = d.size(key("captionbuttons/close"));
    captionButtons.minimize = d.size(key("captionbuttons/minimize"));
    captionButtons.rollUp = d.size(key("captionbuttons/rollup"));
    captionButtons.sysMenu = d.size(key("captionbuttons/sysmenu"));
    captionButtons.radius = d.number(key("captionbuttons/radius"));
    // The blue faces use "captionbuttons/normal" and the others, the red ones use
    // "captionbuttons/close.normal" and the others; both take "inactive" as their fourth face.
    captionButtons.blue = d.faces(key("captionbuttons/"), key("inactive"));
    captionButtons.red = d.faces(key("captionbuttons/close."), key("inactive"));

    groupBox = {d.color(key("groupbox/border")),         d.gradient(key("groupbox/caption")),
                d.number(key("groupbox/captionheight")), d.color(key("groupbox/captionline")),
                d.color(key("groupbox/body")),           d.color(key("groupbox/text"))};

    label = {d.number(key("label/height")), d.color(key("label/border")),
             d.gradient(key("label/face")), d.color(key("label/text")),
             d.number(key("label/indent"))};

    edit = {d.number(key("edit/border")), d.color(key("edit/frame")), d.color(key("edit/field")),
            d.color(key("edit/text")), d.color(key("edit/disabledtext"))};

    memo = {d.color(key("memo/frame")), d.color(key("memo/field"))};

    // Push buttons take "disabled" as their fourth face.
    button = {d.number(key("button/height")), d.number(key("button/radius")),
              d.faces(key("button/"), key("disabled"))};

    statusBar = {d.number(key("statusbar/height")), d.color(key("statusbar/face")),
                 d.gradient(key("statusbar/shade")), d.number(key("statusbar/shadeheight"))};

    statusPanel = {d.number(key("statuspanel/height")), d.color(key("statuspanel/separator")),
                   d.color(key("statuspanel/separatorlight")), d.number(key("statuspanel/indent")),
                   d.color(key("statuspanel/text"))};

    menu.font = skinFont(d.text(key("menu/font")), d.number(key("menu/pixelsize")), false);
    menu.frame = d.color(key("menu/frame"));
    menu.face = d.color(key("menu/face"));
    menu.itemHeight = d.number(key("menu/itemheight"));
    menu.separatorHeight = d.number(key("menu/separatorheight"));
    menu.separator = d.color(key("menu/separator"));
    menu.highlight = d.gradient(key("menu/highlight"));
    menu.highlightRim = d.color(key("menu/highlightrim"));
    menu.text = d.color(key("menu/text"));
    menu.disabledText = d.color(key("menu/disabledtext"));
    menu.textLeft = d.number(key("menu/textleft"));
    menu.shortcutRight = d.number(key("menu/shortcutright"));
    menu.shortcutGap = d.number(key("menu/shortcutgap"));
}

TbsSkinData::~TbsSkinData() = default;

const QFont& TbsSkinData::Caption::font() const
{
    // The fitted font is computed once and kept in m_fitted. With a 12-pixel cell and a line
    // height of 14 at size 12, sizes 11, 10 and so on are tried until a line fits or the size
    // reaches 1.
    if (!m_fitted) {
        // The largest pixel size whose lines are no taller than the cell.
        const int cellHeight = m_face.pixelSize();
        QFont font = m_face;
        while (font.pixelSize() > 1 && QFontMetrics(font).height() > cellHeight)
            font.setPixelSize(font.pixelSize() - 1);
        m_fitted = font;
    }
    return *m_fitted;
}

std::unique_ptr<TbsSkinData> TbsSkinData::fromStoredSkin(const QString& fileName)
{
    // The skin is read from the application's Qt resources.
    QFile file(QStringLiteral(":/velmora/skin/") + fileName);
    // qFatal ends the program, so a skin that cannot be opened stops it at once.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the stored skin holds no %s", qPrintable(fileName));
    QStringList errors;
    auto skin = std::make_unique<TbsSkinData>(file.readAll(), &errors);
    // Any error at all is fatal, so a stored skin is used only when every key reads cleanly.
    if (!errors.isEmpty())
        qFatal("the stored skin's %s is faulty: %s", qPrintable(fileName),
               qPrintable(errors.join(QStringLiteral("; "))));
    return skin;
}

QStyle* TbsSkinData::style() const
{
    // The style is built from this skin on first request and owned by it.
    if (!m_style)
        m_style = std::make_unique<TbsSkinStyle>(*this);
    return m_style.get();
}
