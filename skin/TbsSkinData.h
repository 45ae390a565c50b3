#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QSize>
#include <QStringList>

#include <memory>
#include <optional>

class QStyle;

struct SkinGradient
{
    QColor top;
    QColor bottom;
};

// A two-tone face inside a 1-pixel border, and the colour written on it.
struct SkinFace
{
    QColor border;
    SkinGradient upper;
    SkinGradient lower;
    QColor text;
};

// The four looks of a pressable element.
struct SkinFaces
{
    SkinFace normal;
    SkinFace hover;
    SkinFace pressed;
    SkinFace other; // disabled for a button, inactive window for a caption button
};

// The skin in use: every colour, size and font of the main window's frame,
// its controls and its menus, read from the description text of a stored
// skin. Painting reads this and the control's own state, nothing else.
class TbsSkinData
{
public:
    struct Colors
    {
        QColor btnFace, window, btnText, windowText, highlight, highlightText, btnHighlight,
            btnShadow;
    };
    struct FrameLook
    {
        QColor outline;
        SkinGradient face;
        QColor patch;
        QColor inner;
    };
    struct Frame
    {
        QMargins margins;
        QList<int> corners;
        int minWidth = 0;
        int captionLeft = 0, captionTop = 0, captionBottom = 0, captionRight = 0;
        FrameLook active, inactive;
    };
    struct CaptionLook
    {
        QColor text, light, shadow;
    };
    struct Caption
    {
        // The face at the largest size whose lines fit the caption's cell.
        // Finding that size loads the face, which the window needs only
        // once it draws its caption: the size is found then, not while the
        // window is built before it is first shown.
        const QFont& font() const;
        int indent = 0;
        CaptionLook active, inactive;

    private:
        friend class TbsSkinData;
        QFont m_face; // at the cell's height, the most it may take
        mutable std::optional<QFont> m_fitted;
    };
    struct CaptionButtons
    {
        QSize close, minimize, rollUp, sysMenu;
        int radius = 0;
        SkinFaces blue; // other: the inactive window's face
        SkinFaces red;
    };
    struct GroupBox
    {
        QColor border;
        SkinGradient caption;
        int captionHeight = 0;
        QColor captionLine, body, text;
    };
    struct Label
    {
        int height = 0;
        QColor border;
        SkinGradient face;
        QColor text;
        int indent = 0;
    };
    struct Edit
    {
        int border = 0;
        QColor frame, field, text, disabledText;
    };
    struct Memo
    {
        QColor frame, field;
    };
    struct Button
    {
        int height = 0;
        int radius = 0;
        SkinFaces faces; // other: disabled
    };
    struct StatusBar
    {
        int height = 0;
        QColor face;
        SkinGradient shade;
        int shadeHeight = 0;
    };
    struct StatusPanel
    {
        int height = 0;
        QColor separator, separatorLight;
        int indent = 0;
        QColor text;
    };
    struct Menu
    {
        QFont font;
        QColor frame, face;
        int itemHeight = 0, separatorHeight = 0;
        QColor separator;
        SkinGradient highlight;
        QColor highlightRim, text, disabledText;
        int textLeft = 0, shortcutRight = 0, shortcutGap = 0;
    };

    // The skin described by an INI text. Whatever is missing or malformed is
    // named in errors; the rest is read all the same.
    TbsSkinData(const QByteArray& description, QStringList* errors);
    ~TbsSkinData();
    TbsSkinData(const TbsSkinData&) = delete;
    TbsSkinData& operator=(const TbsSkinData&) = delete;

    // The skin whose description text is fileName inside the program's stored
    // skin. The stored skin is part of the program: a fault in it stops the
    // program at once, and the tests load it.
    static std::unique_ptr<TbsSkinData> fromStoredSkin(const QString& fileName);

    // The style that skinned controls and menus are drawn with (set on each
    // of them, never on the application).
    QStyle* style() const;

    Colors colors;
    Frame frame;
    Caption caption;
    CaptionButtons captionButtons;
    GroupBox groupBox;
    Label label;
    Edit edit;
    Memo memo;
    Button button;
    StatusBar statusBar;
    StatusPanel statusPanel;
    Menu menu;

private:
    mutable std::unique_ptr<QStyle> m_style;
};
