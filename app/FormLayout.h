#pragma once
// The few helpers the forms share to lay out their controls at fixed bounds.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace layout
{

inline const char *const SansSerif = "MS Sans Serif";
inline const char *const XboxFace = "Xbox";
inline const char *const ArialUnicode = "Arial Unicode MS";
// The colour of hot-tracked items on the original platform, used as a window colour.
inline const QColor HotLight{0, 102, 204};

// The forms name the faces they were drawn with. Where those are missing, as on most Linux
// desktops, the toolkit's own fallback is wider and cuts captions such as "Passive" short; a face
// of the same widths stands in first.
inline void InstallFaceSubstitutes()
{
    const QStringList sameWidths = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                    QStringLiteral("Nimbus Sans"), QStringLiteral("Arial")};
    for (const char *family : {SansSerif, ArialUnicode, XboxFace})
        QFont::insertSubstitutions(QString::fromLatin1(family), sameWidths);
}

// A face by family name at a height in pixels; the toolkit falls back where it is missing.
inline QFont Face(const char *family, int pixelHeight, bool bold = false)
{
    QFont f{QString::fromLatin1(family)};
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    return f;
}

inline void SetTextColour(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::ButtonText, colour);
    w->setPalette(p);
}

inline void SetWindowColour(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

template <typename W> W *Place(W *w, int left, int top, int width, int height)
{
    w->setGeometry(left, top, width, height);
    return w;
}

// A tool window: a caption with a close box only, a client area that cannot be resized.
inline void MakeToolWindow(QWidget *w, const QString &caption, int left, int top, int width, int height)
{
    w->setWindowTitle(caption);
    w->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    w->setGeometry(left, top, width, height);
    w->setFixedSize(width, height);
    w->setFont(Face(SansSerif, 11));
}

} // namespace layout
