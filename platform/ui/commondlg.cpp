// Common dialogs over Qt's file, colour and font dialogs, each answerable by
// the modal answerer.

#include "platform/ui/commondlg.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QStringList>

#include "platform/app.h"
#include "platform/ui/draw_qt.h"
#include "platform/ui/window_qt.h"

namespace platform {

namespace {
// Climbs to the top-level window, so a dialog opened from a child control belongs to the whole
// window. Null gives a dialog without a parent.
QWidget* cdlg_OwnerWidget(Window* owner) {
    QWidget* w = owner ? WidgetOf(*owner) : nullptr;
    return w ? w->window() : nullptr;
}

// Strips spaces and tabs at both ends; a blank string becomes empty. For " a b " the first kept
// index is 1 and the last 3, giving substr(1, 3), "a b".
std::string cdlg_Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// "Circuit files (*.cir)" with patterns "*.cir;*.ckt" becomes the Qt filter
// "Circuit files (*.cir *.ckt)": Qt reads the patterns from the parentheses,
// so the description's own parenthesised part gives way to the real patterns.
QString cdlg_QtFilter(const std::string& description, const std::string& patterns) {
    std::string desc = cdlg_Trim(description);
    if (!desc.empty() && desc.back() == ')') {
        // Searching from the end removes just the last parenthesised part: "Nets (old) (*.cir)"
        // keeps "Nets (old)".
        size_t open = desc.rfind('(');
        if (open != std::string::npos) desc = cdlg_Trim(desc.substr(0, open));
    }
    QStringList list;
    for (const QString& p : ToQString(patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QString t = p.trimmed();
        // In Qt "*.*" matches only names containing a dot, so "Makefile" would be hidden; "*"
        // shows every file.
        if (t == QLatin1String("*.*")) t = QStringLiteral("*");
        list << t;
    }
    return ToQString(desc) + QStringLiteral(" (") + list.join(QLatin1Char(' ')) + QLatin1Char(')');
}
}  // namespace

// ---------------------------------------------------------------------------
// FileDialog

FileDialog::FileDialog(Mode mode) : mode_(mode) {}

void FileDialog::SetFilter(const std::string& filter) { filter_ = filter; }

// Drops one leading dot, since ApplyDefaultExtension adds its own: ".cir" and "cir" both end up as
// "cir".
void FileDialog::SetDefaultExtension(const std::string& ext) {
    defaultExt_ = (!ext.empty() && ext.front() == '.') ? ext.substr(1) : ext;
}

// Splits at each bar, then pairs the pieces. "A|*.a||" splits into "A", "*.a", "" and "", which
// gives one pair before the empty pair stops the loop. A piece left without a partner is dropped,
// so an empty filter gives no pairs.
std::vector<std::pair<std::string, std::string>> FileDialog::FilterList() const {
    std::vector<std::string> parts;
    size_t start = 0;
    // The "<=" lets a bar at the very end yield a last empty piece, which the closing "||" needs
    // to form its empty pair.
    while (start <= filter_.size()) {
        size_t bar = filter_.find('|', start);
        if (bar == std::string::npos) bar = filter_.size();
        parts.push_back(filter_.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() && parts[i + 1].empty()) break;  // the closing "||"
        out.emplace_back(parts[i], parts[i + 1]);
    }
    return out;
}

// Looks for a dot only after the last slash, so dots in folder names do not count: with "cir",
// "/a.b/net" becomes "/a.b/net.cir" while "/a.b/net.old" stays. A path ending in a slash has no
// name and is left alone.
void FileDialog::ApplyDefaultExtension() {
    if (defaultExt_.empty()) return;
    for (std::string& path : paths_) {
        size_t slash = path.rfind('/');
        std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
        if (!name.empty() && name.find('.') == std::string::npos) path += "." + defaultExt_;
    }
}

// The answerer is tried before the application check, so an answered run does not need a
// QApplication at that point. Both routes finish with ApplyDefaultExtension, so Paths follows the
// same rule either way.
int FileDialog::DoModal(Window* owner) {
    ModalScope modal;
    Window::CancelCapture();
    if (HasModalAnswerer()) {
        std::vector<std::string> before = paths_;
        // Cleared so that paths from an earlier run cannot pass for the answer. Ok without any
        // path counts as cancelled, and the earlier paths come back.
        paths_.clear();
        int answer = CallModalAnswerer(*this);
        if (answer != dlgid::Ok || paths_.empty()) {
            paths_ = before;
            return dlgid::Cancel;
        }
        // An answerer may supply several files in any mode; the single-file modes keep the first.
        if (mode_ != Mode::OpenMultiple && paths_.size() > 1) paths_.resize(1);
        ApplyDefaultExtension();
        return dlgid::Ok;
    }

    if (!QApplication::instance()) return dlgid::Cancel;
    QFileDialog dialog(cdlg_OwnerWidget(owner), ToQString(title_));
    dialog.setAcceptMode(mode_ == Mode::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet, while both opening modes require existing
    // files.
    dialog.setFileMode(mode_ == Mode::Save           ? QFileDialog::AnyFile
                       : mode_ == Mode::OpenMultiple ? QFileDialog::ExistingFiles
                                                     : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !overwritePrompt_);
    QStringList filters;
    for (const auto& [desc, patterns] : FilterList()) filters << cdlg_QtFilter(desc, patterns);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // An index outside the list is ignored and the dialog keeps its own starting filter.
        if (filterIndex_ >= 0 && filterIndex_ < filters.size()) dialog.selectNameFilter(filters[filterIndex_]);
    }
    // Qt can then complete a typed name itself; ApplyDefaultExtension later finds the dot and does
    // not add a second extension.
    if (!defaultExt_.empty()) dialog.setDefaultSuffix(ToQString(defaultExt_));
    if (!initialPath_.empty()) {
        QFileInfo info(ToQString(initialPath_));
        // A path that is not an existing folder is split: its parent becomes the directory and its
        // last part the proposed name.
        if (info.isDir()) {
            dialog.setDirectory(info.absoluteFilePath());
        } else {
            dialog.setDirectory(info.absolutePath());
            dialog.selectFile(info.fileName());
        }
    }
    // Returning before paths_ and filterIndex_ are written keeps the values from before a
    // cancelled run.
    if (dialog.exec() != QDialog::Accepted) return dlgid::Cancel;
    paths_.clear();
    for (const QString& f : dialog.selectedFiles()) paths_.push_back(f.toStdString());
    if (paths_.empty()) return dlgid::Cancel;
    // indexOf gives -1 when the chosen filter is not in the list, as when no filters were set; max
    // turns that into 0.
    filterIndex_ = std::max(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
    ApplyDefaultExtension();
    return dlgid::Ok;
}

// ---------------------------------------------------------------------------
// FolderDialog

int FolderDialog::DoModal(Window* owner) {
    ModalScope modal;
    Window::CancelCapture();
    if (HasModalAnswerer()) {
        // Emptied first, so an answerer that returns Ok without setting a folder is treated as a
        // cancel.
        folder_.clear();
        const int answer = CallModalAnswerer(*this);
        if (answer != dlgid::Ok || folder_.empty() || !QFileInfo(ToQString(folder_)).isDir()) {
            folder_.clear();
            return dlgid::Cancel;
        }
        return dlgid::Ok;
    }
    if (!QApplication::instance()) return dlgid::Cancel;
    const QString start = initial_.empty() ? QDir::currentPath() : ToQString(initial_);
    const QString chosen =
        QFileDialog::getExistingDirectory(cdlg_OwnerWidget(owner), ToQString(title_), start, QFileDialog::ShowDirsOnly);
    // Qt returns an empty string on cancel; the folder test also rejects a choice that is no
    // folder on the file system.
    if (chosen.isEmpty() || !QFileInfo(chosen).isDir()) return dlgid::Cancel;
    folder_ = chosen.toStdString();
    return dlgid::Ok;
}

// ---------------------------------------------------------------------------
// ColorDialog

ColorDialog::ColorDialog(Color initial) : color_(initial) { custom_.fill(MakeColor(255, 255, 255)); }

int ColorDialog::DoModal(Window* owner) {
    ModalScope modal;
    Window::CancelCapture();
    if (HasModalAnswerer()) {
        // The answerer may have set a colour before it cancelled, so the old one is kept to be put
        // back.
        Color before = color_;
        int answer = CallModalAnswerer(*this);
        if (answer != dlgid::Ok) {
            color_ = before;
            return dlgid::Cancel;
        }
        return dlgid::Ok;
    }
    if (!QApplication::instance()) return dlgid::Cancel;
    // Qt keeps its custom colours in one set for the whole application, so this dialog's row is
    // loaded before every run. The loop stops at the smaller of the two counts.
    for (int i = 0; i < kCustomColors && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, ToQColor(custom_[i]));
    QColorDialog dialog(ToQColor(color_), cdlg_OwnerWidget(owner));
    int code = dialog.exec();
    // Read back before the result is tested, so custom colours are stored after a cancel as well.
    for (int i = 0; i < kCustomColors && i < QColorDialog::customCount(); ++i)
        custom_[i] = FromQColor(QColorDialog::customColor(i));
    if (code != QDialog::Accepted) return dlgid::Cancel;
    color_ = FromQColor(dialog.selectedColor());
    return dlgid::Ok;
}

// ---------------------------------------------------------------------------
// FontDialog

FontDialog::FontDialog(const FontDesc& initial) : font_(initial) {}

int FontDialog::DoModal(Window* owner) {
    ModalScope modal;
    Window::CancelCapture();
    if (HasModalAnswerer()) {
        FontDesc before = font_;
        int answer = CallModalAnswerer(*this);
        if (answer != dlgid::Ok) {
            font_ = before;
            return dlgid::Cancel;
        }
        return dlgid::Ok;
    }
    if (!QApplication::instance()) return dlgid::Cancel;
    // Works on a copy: a height of 0 is replaced by the default font's height for the dialog to
    // open with, and a cancel leaves font_ with its 0.
    FontDesc start = font_;
    if (start.height == 0) start.height = DefaultFont().height;
    QFontDialog dialog(ToQFont(start, 1.0), cdlg_OwnerWidget(owner));
    if (dialog.exec() != QDialog::Accepted) return dlgid::Cancel;
    FontDesc chosen = FromQFont(dialog.selectedFont());
    // The font dialog has no control for escapement, so the value is carried over before font_ is
    // replaced; otherwise choosing a font would lose it.
    chosen.escapement = font_.escapement;
    font_ = chosen;
    return dlgid::Ok;
}

}  // namespace platform
