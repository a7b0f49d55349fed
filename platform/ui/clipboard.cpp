// The desktop clipboard through QClipboard.
#include "platform/ui/clipboard.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QStringList>

#include <stdlib.h>
#include <unistd.h>

#include "platform/draw.h"
#include "platform/ui/draw_qt.h"
#include "platform/image.h"

namespace platform {
namespace clipboard {

namespace {

// SetPicture, HasPicture and GetPicture must agree on this name; pictures offered under another
// one are not found.
const char* const cb_kPictureType = "application/x-tarnwick-picture";

// Null when no application object exists, as QClipboard needs one; callers then report failure or
// an empty result.
QClipboard* cb_Board() { return QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr; }

// An image goes on the clipboard as the toolkit's own image and, named
// outright, as PNG: pasting programs on every desktop ask for image/png,
// which not every platform plugin derives from the toolkit's type.
void cb_PutImage(QMimeData& data, const QImage& image) {
    data.setImageData(image);
    QByteArray png;
    QBuffer buffer(&png);
    // If PNG encoding fails, the toolkit image set above is still offered.
    if (buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) data.setData("image/png", png);
}

}  // namespace

bool SetText(const std::string& text) {
    QClipboard* board = cb_Board();
    if (!board) return false;
    board->setText(ToQString(text));
    return true;
}

bool HasText() {
    QClipboard* board = cb_Board();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    return data && data->hasText();
}

std::string GetText() {
    QClipboard* board = cb_Board();
    if (!board) return std::string();
    return board->text().toStdString();
}

bool SetImage(const Image& image) {
    QClipboard* board = cb_Board();
    if (!board || image.IsNull()) return false;
    auto* data = new QMimeData();
    cb_PutImage(*data, ImageData(image));
    // The clipboard takes ownership of the data object here, so it is not deleted in this
    // function.
    board->setMimeData(data);
    return true;
}

bool HasImage() {
    QClipboard* board = cb_Board();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    return data && data->hasImage();
}

bool GetImage(Image& image) {
    QClipboard* board = cb_Board();
    if (!board) return false;
    const QImage q = board->image();
    if (q.isNull()) return false;
    image = ImageFromQImage(q);
    return true;
}

// Empty both without an application and when the clipboard offers no data.
std::vector<std::string> OfferedTypes() {
    std::vector<std::string> types;
    QClipboard* board = cb_Board();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    if (!data) return types;
    for (const QString& type : data->formats()) types.push_back(type.toStdString());
    return types;
}

// Puts two forms of the picture into one data object: the recorded bytes, which GetPicture can
// load again, and a rendered image for other programs. A picture that is empty or still recording
// is refused before the clipboard is touched.
bool SetPicture(const Picture& picture) {
    QClipboard* board = cb_Board();
    if (!board || picture.IsEmpty() || picture.IsRecording()) return false;
    const QPicture& q = PictureData(picture);
    auto* data = new QMimeData();
    // This QByteArray constructor copies the bytes, so the clipboard data does not depend on the
    // picture staying alive.
    data->setData(cb_kPictureType, QByteArray(q.data(), static_cast<qsizetype>(q.size())));
    const Rect bounds = picture.Bounds();
    // With empty bounds there is nothing to size an image by, so just the recorded form is
    // offered.
    if (!bounds.IsEmpty()) {
        Image rendered(bounds.Width(), bounds.Height());
        {
            // The surface lives only within this block, so it is gone before the finished pixels
            // are read below.
            std::unique_ptr<DrawSurface> surface = CreateImageSurface(rendered);
            // The target starts at 0,0 whatever the origin of the bounds: bounds 100 wide and 50
            // high give a 100 by 50 image filled from its corner.
            picture.Play(*surface, Rect{0, 0, bounds.Width(), bounds.Height()});
        }
        cb_PutImage(*data, ImageData(rendered));
    }
    board->setMimeData(data);
    return true;
}

bool HasPicture() {
    QClipboard* board = cb_Board();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    return data && data->hasFormat(cb_kPictureType);
}

bool GetPicture(Picture& picture) {
    QClipboard* board = cb_Board();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    if (!data || !data->hasFormat(cb_kPictureType)) return false;
    const QByteArray bytes = data->data(cb_kPictureType);
    // Pictures are read from files only: go through a private temporary one.
    char path[] = "/tmp/tw_clip_XXXXXX";
    // mkstemp creates the file and writes its real name over the X's in path, which is why path is
    // a writable array and can serve Load and unlink afterwards.
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    // A partial write counts as failure, so a cut-off picture is not loaded.
    const bool written = write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    close(fd);
    // Loaded into a local first, so a failed load leaves the caller's picture as it was.
    Picture loaded;
    const bool ok = written && loaded.Load(path);
    // Runs before the result is tested, so the file is removed after a failed load too.
    unlink(path);
    if (!ok) return false;
    picture = std::move(loaded);
    return true;
}

void Clear() {
    if (QClipboard* board = cb_Board()) board->clear();
}

}  // namespace clipboard
}  // namespace platform
