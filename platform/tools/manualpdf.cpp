// Builds a manual (the User's Guide, the Reference Manual) from its Markdown
// sources into a PDF, at build time, with the toolkit's own text layout and
// PDF writer: no other program or library is needed to make the manuals.
//
// Usage: manualpdf <output.pdf> <title> <source.md>...
//
// The sources are joined in the order given. Every first-level heading is a
// chapter and starts a new page. The file is written whole or not at all (a
// temporary file that replaces the output only once complete), so a failed
// or interrupted build never leaves a half manual that looks made.
#include <QFile>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>

namespace {

int mp_Fail(const char* what, const QString& name) {
    std::fprintf(stderr, "manualpdf: %s %s\n", what, name.toLocal8Bit().constData());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: manualpdf <output.pdf> <title> <source.md>...\n");
        return 2;
    }
    // The layout needs the toolkit's fonts but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString output = QString::fromLocal8Bit(argv[1]);
    const QString title = QString::fromLocal8Bit(argv[2]);

    QString markdown;
    for (int i = 3; i < argc; ++i) {
        QFile source(QString::fromLocal8Bit(argv[i]));
        if (!source.open(QIODevice::ReadOnly)) return mp_Fail("cannot read", source.fileName());
        markdown += QString::fromUtf8(source.readAll());
        markdown += QStringLiteral("\n\n");
    }

    QTextDocument document;
    document.setMetaInformation(QTextDocument::DocumentTitle, title);
    QFont font(QStringLiteral("Sans Serif"));
    font.setPointSizeF(11);
    document.setDefaultFont(font);
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    // Each chapter on a page of its own (the first one opens the first page).
    bool first = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 1) continue;
        if (!first) {
            QTextCursor cursor(block);
            QTextBlockFormat format = block.blockFormat();
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            cursor.setBlockFormat(format);
        }
        first = false;
    }

    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly)) return mp_Fail("cannot write", output);
    {
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Tarnwick"));
        // The layout keeps margins of 2 cm inside the page of its own; the
        // page itself has none. It numbers the pages, too, as the document
        // has no page size of its own.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Millimeter));
        document.print(&writer);
    }
    if (!file.commit()) return mp_Fail("cannot write", output);
    return 0;
}
