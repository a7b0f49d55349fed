// Recorded pictures over QPicture.
#include <QBuffer>
#include <QByteArray>
#include <QPicture>

#include "core/textinput.h"
#include "platform/draw.h"
#include "platform/ui/draw_qt.h"

namespace platform {

namespace {
// A picture without a claimed frame accepts drawing anywhere in 16-bit space.
constexpr int kPictureOpenExtent = 32767;
}  // namespace

// The surface draws through the painter and the painter writes into the picture, so the member
// order matters: destruction runs backwards and takes the surface first. A non-null surface is
// also the sign that a recording is running.
struct Picture::Impl {
    QPicture picture;
    QPainter painter;
    std::unique_ptr<DrawSurface> surface;
    Size bounds;
};

Picture::Picture() : impl_(std::make_unique<Impl>()) {}

Picture::~Picture() {
    if (impl_) End();
}

// Only the pointer moves. The Impl stays at its address, so a recording in progress carries on
// under the new owner, and the source is left with a null impl_.
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&& other) noexcept {
    if (this != &other) {
        // The recording that is about to be replaced must be finished while its painter and
        // picture still exist.
        if (impl_) End();
        impl_ = std::move(other.impl_);
    }
    return *this;
}

// Drops any earlier content and starts afresh. The returned surface lives until End, which the
// next Begin, a Load and the destructor also call.
DrawSurface& Picture::Begin(Size bounds) {
    if (!impl_) impl_ = std::make_unique<Impl>();
    End();
    impl_->picture = QPicture();
    impl_->bounds = bounds;
    impl_->painter.begin(&impl_->picture);
    int ppiX = impl_->picture.logicalDpiX(), ppiY = impl_->picture.logicalDpiY();
    // Both sizes must be positive to claim a frame; 200 by 0 counts as none.
    Size device = (bounds.cx > 0 && bounds.cy > 0) ? bounds : Size{kPictureOpenExtent, kPictureOpenExtent};
    impl_->surface = CreatePainterSurface(impl_->painter, SurfaceKind::Picture, ppiX, ppiY, device, false);
    return *impl_->surface;
}

void Picture::End() {
    if (!impl_ || !impl_->surface) return;
    impl_->surface.reset();
    impl_->painter.end();
    // The claimed frame replaces the bounds Qt worked out from the drawing, so scaled playback
    // keeps blank margins.
    if (impl_->bounds.cx > 0 && impl_->bounds.cy > 0)
        impl_->picture.setBoundingRect(QRect(0, 0, impl_->bounds.cx, impl_->bounds.cy));
}

bool Picture::IsRecording() const { return impl_ && impl_->surface; }

bool Picture::IsEmpty() const { return !impl_ || impl_->picture.isNull(); }

Rect Picture::Bounds() const {
    if (IsEmpty()) return Rect{};
    QRect b = impl_->picture.boundingRect();
    return Rect{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
}

void Picture::Play(DrawSurface& target) const {
    if (IsEmpty() || IsRecording()) return;
    QPainter* p = PainterOf(target);
    if (!p) return;
    p->save();
    p->drawPicture(0, 0, impl_->picture);
    p->restore();
    MarkPainterUsed(target);
}

void Picture::Play(DrawSurface& target, const Rect& dest) const {
    if (IsEmpty() || IsRecording()) return;
    Rect b = Bounds();
    QRect d = DeviceRectOf(target, dest);
    // Also keeps the scale below from dividing by zero.
    if (b.IsEmpty() || d.isEmpty()) return;
    QPainter* p = PainterOf(target);
    if (!p) return;
    p->save();
    p->translate(d.left(), d.top());
    p->scale(double(d.width()) / b.Width(), double(d.height()) / b.Height());
    // Qt applies the last transform first: shift to the origin, scale, then move to the target.
    // With bounds (10,20)-(110,70) and a 200 by 100 target at (0,0), point (60,45) goes to (50,25)
    // and then to (100,50).
    p->translate(-b.left, -b.top);
    p->drawPicture(0, 0, impl_->picture);
    p->restore();
    MarkPainterUsed(target);
}

bool Picture::Save(const std::string& path) const {
    if (IsEmpty() || IsRecording() || path.empty()) return false;
    // QPicture::save is not a const method, hence the cast.
    return const_cast<QPicture&>(impl_->picture).save(QString::fromStdString(path));
}

bool Picture::Load(const std::string& path) {
    if (!impl_) impl_ = std::make_unique<Impl>();
    End();
    // Read through the input gate: a FIFO or device in the file's place is
    // no picture and must not be waited on.
    std::string bytes;
    if (ReadInputFile(path.c_str(), &bytes)) return false;
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    // Loaded into a local first, so bad data leaves the previous picture in place. A running
    // recording has been ended by then in any case.
    QPicture loaded;
    if (!loaded.load(&buffer) || loaded.isNull()) return false;
    impl_->picture = loaded;
    impl_->bounds = Size{};
    return true;
}

// The reference is good as long as the picture keeps its Impl; a moved-from picture yields the
// shared null one.
const QPicture& PictureData(const Picture& picture) {
    static const QPicture pic_nullPicture;
    return picture.impl() ? picture.impl()->picture : pic_nullPicture;
}

}  // namespace platform
