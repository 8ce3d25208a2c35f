/*
 * Images keep one pixmap per frame and, beside it, a driver frame made from it on demand and
 * tagged with the GraphicsSeq value it was made under. Once that number changes (a new Graphics,
 * lost objects), Frame uploads the pixmap again. Reloadable embedded images drop their pixmap
 * after an upload, and Lock reads it back from reload_from. Load first takes any PreloadImage
 * result made for the same mask. The free functions supply the global mask colour, the default
 * flags and the auto mid-handle, and the draw calls place frames through the current 2D state's
 * origin, viewport and transform.
 */
#include "kelvora/render/image.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "kelvora/render/graphics.h"
#include "io/background_work.h"
#include "kelvora/io/incbin.h"
#include "kelvora/render/pixmap_loader.h"
#include "render/rast2d_graphics.h"

namespace kelvora {

namespace {

// Global mask colour, copied into each image when it is made and captured by PreloadImage when it
// starts.
int g_mask_r = 0, g_mask_g = 0, g_mask_b = 0;
int g_auto_midhandle = 0;
// Flags used wherever a caller passes -1.
int g_auto_flags = IMAGE_MASKED | IMAGE_FILTERED;

bool InRange(const TImage& im, int index) { return index >= 0 && size_t(index) < im.pixmaps.size(); }

// A picture PreloadImage is loading, and the mask it gets.
struct TPreload {
    bool masked;
    int mask_r, mask_g, mask_b;
    // Shared so AwaitBackground can read the result from a const copy.
    std::shared_future<TPixmapPtr> pixmap;
};

// By path; used from the caller's thread alone.
std::map<std::string, TPreload>& Preloads() {
    // Allocated once and never deleted, so the map stays valid while the program shuts down.
    static auto* preloads = new std::map<std::string, TPreload>;
    return *preloads;
}

// The pixels as an image with these flags and mask colour keeps them.
TPixmapPtr Masked(TPixmapPtr p, bool masked, int mask_r, int mask_g, int mask_b) {
    // Pixmaps with alpha bits keep their own transparency and are not masked.
    if (p && masked && AlphaBits(p->format) == 0) p = MaskPixmap(p, mask_r, mask_g, mask_b);
    return p;
}

// What PreloadImage loaded of the path, when it was loaded for this mask;
// the preload is used up either way.
bool TakePreload(const TImageSource& source, bool masked, int mask_r, int mask_g, int mask_b, TPixmapPtr& p) {
    // Only plain path sources can match a preload; a pixmap, a stream or an empty path never does.
    if (source.pixmap || source.url.stream || source.url.text.empty()) return false;
    auto it = Preloads().find(source.url.text);
    if (it == Preloads().end()) return false;
    // The entry is erased before the mask check, so a mismatched preload is thrown away and the
    // caller loads afresh.
    const TPreload preload = std::move(it->second);
    Preloads().erase(it);
    if (preload.masked != masked ||
        (masked && (preload.mask_r != mask_r || preload.mask_g != mask_g || preload.mask_b != mask_b)))
        return false;
    // Blocks until the background load ends; a failed load still returns true with null, so Load
    // gives null without trying again.
    p = AwaitBackground(preload.pixmap);
    return true;
}

// Whether the source is a picture that reads the same whenever it is read
// again: an embedded resource. A file may change on disk, a stream is used
// up, a pixmap is the caller's.
bool Rereadable(const TImageSource& source) {
    if (source.pixmap || source.url.stream) return false;
    const std::string& text = source.url.text;
    const size_t sep = text.find("::");
    // The prefix before "::" must be exactly six characters: "incbin::a.png" passes this step,
    // "file::a.png" does not.
    if (sep != 6) return false;
    std::string proto = text.substr(0, sep);
    for (char& c : proto)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    // The resource must also be registered now, or it could not be read again later.
    return proto == "incbin" && IncbinPtr(text.substr(sep + 2)) != nullptr;
}

TPixmapPtr PixmapOf(const TImageSource& source) {
    return source.pixmap ? source.pixmap : LoadPixmap(source.url);
}

void AutoHandle(const TImagePtr& image) {
    if (image && g_auto_midhandle) CenterImageHandle(image);
}

}  // namespace

TImageFramePtr TImage::Frame(int index) {
    if (!InRange(*this, index)) return nullptr;
    const int seq = GraphicsSeq();
    // Zero marks "no frame"; BumpSeq never yields zero, so a stored zero never matches.
    if (seqs[index] != 0 && seqs[index] == seq) return frames[index];
    TRast2DGraphics* state = TRast2DGraphics::Current();
    if (!state || !state->_driver) return nullptr;
    // Reads with write 0 so reload_from survives; the reloadable flag is kept from the driver.
    frames[index] = state->_driver->CreateFrameFromPixmap(Lock(index, 1, 0), flags & ~IMAGE_RELOADABLE);
    // A failed upload stores zero so the next call tries again.
    seqs[index] = frames[index] ? seq : 0;
    // A later Frame under a new sequence number goes through Lock, which reads the picture back
    // in.
    if (frames[index] && !reload_from.empty()) pixmaps[index] = nullptr;  // read again when wanted
    return frames[index];
}

TPixmapPtr TImage::Lock(int index, int /*read*/, int write) {
    if (!InRange(*this, index)) return nullptr;
    if (!pixmaps[index] && !reload_from.empty()) {
        // The reread is kept only at the image's size; otherwise the blank pixmap below is used.
        TPixmapPtr p = Masked(LoadPixmap(TUrl(reload_from)), (flags & IMAGE_MASKED) != 0, mask_r, mask_g, mask_b);
        // An embedded picture reads as before; only a failed allocation
        // leaves the blank pixmap below.
        if (p && p->width == width && p->height == height) pixmaps[index] = p;
    }
    // Writing discards the uploaded frame so the next Frame uploads the edited pixels, and ends
    // reloading so the pixmap is never dropped.
    if (write) {
        seqs[index] = 0;
        frames[index] = nullptr;
        reload_from.clear();  // the pixels are the caller's now
    }
    if (!pixmaps[index]) pixmaps[index] = TPixmap::Create(width, height, PIXFMT_RGBA8888, 4);
    return pixmaps[index];
}

void TImage::SetPixmap(int index, const TPixmapPtr& pixmap) {
    if (!InRange(*this, index)) return;
    // Setting pixels ends reloading for every frame of the image, not just this one.
    pixmaps[index] = Masked(pixmap, (flags & IMAGE_MASKED) != 0, mask_r, mask_g, mask_b);
    reload_from.clear();
    seqs[index] = 0;
    frames[index] = nullptr;
}

TImagePtr TImage::Create(int width, int height, int frames, int flags, int mask_r, int mask_g, int mask_b) {
    auto im = std::make_shared<TImage>();
    // Negative sizes clamp to zero; a negative frame count gives empty lists, so every index is
    // out of range.
    im->width = std::max(width, 0);
    im->height = std::max(height, 0);
    im->flags = flags;
    im->mask_r = mask_r, im->mask_g = mask_g, im->mask_b = mask_b;
    const size_t n = size_t(std::max(frames, 0));
    im->pixmaps.resize(n);
    im->frames.resize(n);
    im->seqs.assign(n, 0);
    return im;
}

TImagePtr TImage::Load(const TImageSource& source, int flags, int mask_r, int mask_g, int mask_b) {
    TPixmapPtr p;
    // A matching preload is used instead of reading the source again.
    if (!TakePreload(source, (flags & IMAGE_MASKED) != 0, mask_r, mask_g, mask_b, p)) p = PixmapOf(source);
    if (!p) return nullptr;
    TImagePtr im = Create(p->width, p->height, 1, flags, mask_r, mask_g, mask_b);
    im->SetPixmap(0, p);
    // Set after SetPixmap, which clears reload_from.
    if ((flags & IMAGE_RELOADABLE) && Rereadable(source)) im->reload_from = source.url.text;
    return im;
}

TImagePtr TImage::LoadAnim(const TImageSource& source, int cell_width, int cell_height, int first, int count,
                           int flags, int mask_r, int mask_g, int mask_b) {
    if (cell_width <= 0 || cell_height <= 0 || first < 0 || count < 1) return nullptr;
    TPixmapPtr p = PixmapOf(source);
    if (!p) return nullptr;
    const int across = p->width / cell_width, down = p->height / cell_height;
    // Example: a 64x32 sheet with 16x16 cells has 4 across and 2 down, so 8 cells; first 6 with
    // count 3 needs 9 and gives null. The 64-bit sum cannot overflow.
    if (int64_t(across) * down < int64_t(first) + count) return nullptr;
    TImagePtr im = Create(cell_width, cell_height, count, flags, mask_r, mask_g, mask_b);
    for (int i = first; i < first + count; ++i) {
        // Cells run left to right, then down: with 4 across, cell 5 starts at (16, 16).
        const int cx = cell_width * (i % across), cy = cell_height * (i / across);
        // Copied so each frame owns its pixels rather than a window onto the sheet.
        im->SetPixmap(i - first, p->Window(cx, cy, cell_width, cell_height)->Copy());
    }
    return im;
}

void SetMaskColor(int red, int green, int blue) { g_mask_r = red, g_mask_g = green, g_mask_b = blue; }
void GetMaskColor(int& red, int& green, int& blue) { red = g_mask_r, green = g_mask_g, blue = g_mask_b; }
void SetAutoMidHandle(int enable) { g_auto_midhandle = enable; }
void SetAutoImageFlags(int flags) {
    // -1 leaves the defaults as they are, matching the -1 the load calls accept.
    if (flags != -1) g_auto_flags = flags;
}
int GetAutoImageFlags() { return g_auto_flags; }

TImagePtr LoadImage(const TImageSource& source, int flags) {
    if (flags == -1) flags = g_auto_flags;
    TImagePtr im = TImage::Load(source, flags, g_mask_r, g_mask_g, g_mask_b);
    AutoHandle(im);
    return im;
}

void PreloadImage(const std::string& path, int flags) {
    if (path.empty()) return;
    if (flags == -1) flags = g_auto_flags;
    // Sets up the loader chain on this thread before the background load uses it.
    PixmapLoaders();  // the built-in loaders join the chain on this thread
    const bool masked = (flags & IMAGE_MASKED) != 0;
    const int r = g_mask_r, g = g_mask_g, b = g_mask_b;
    // The mask is captured now, so a later SetMaskColor makes Load skip this preload. A second
    // preload of the same path replaces the first.
    Preloads()[path] = {masked, r, g, b, InBackground<TPixmapPtr>([path, masked, r, g, b] {
                            return Masked(LoadPixmap(TUrl(path)), masked, r, g, b);
                        })};
}

TImagePtr LoadAnimImage(const TImageSource& source, int cell_width, int cell_height, int first, int count, int flags) {
    if (flags == -1) flags = g_auto_flags;
    TImagePtr im = TImage::LoadAnim(source, cell_width, cell_height, first, count, flags, g_mask_r, g_mask_g, g_mask_b);
    AutoHandle(im);
    return im;
}

TImagePtr CreateImage(int width, int height, int frames, int flags) {
    if (flags == -1) flags = g_auto_flags;
    // Created images are always dynamic, whatever the flags.
    TImagePtr im = TImage::Create(width, height, frames, flags | IMAGE_DYNAMIC, g_mask_r, g_mask_g, g_mask_b);
    AutoHandle(im);
    return im;
}

void SetImageHandle(const TImagePtr& image, float x, float y) {
    if (image) image->handle_x = x, image->handle_y = y;
}

void CenterImageHandle(const TImagePtr& image) {
    if (image) image->handle_x = float(image->width) * 0.5f, image->handle_y = float(image->height) * 0.5f;
}

int ImageWidth(const TImagePtr& image) { return image ? image->width : 0; }
int ImageHeight(const TImagePtr& image) { return image ? image->height : 0; }

namespace {

void DrawFrame(const char* call, const TImagePtr& image, float x, float y, float width, float height, int frame) {
    TRast2DGraphics* state = TRast2DGraphics::Drawing(call);
    if (!state || !image) return;
    TImageFramePtr f = image->Frame(frame);
    if (!f) return;
    // The handle becomes a negative offset: the frame spans from minus the handle to its size
    // minus the handle, placed at x, y plus the origin.
    const float hx = -image->handle_x, hy = -image->handle_y;
    f->Draw(hx, hy, width + hx, height + hy, x + state->origin_x, y + state->origin_y);
}

}  // namespace

void DrawImageRect(const TImagePtr& image, float x, float y, float width, float height, int frame) {
    DrawFrame("DrawImageRect", image, x, y, width, height, frame);
}

void DrawImage(const TImagePtr& image, float x, float y, int frame) {
    if (image) DrawFrame("DrawImage", image, x, y, float(image->width), float(image->height), frame);
}

namespace {

// The first tile position at or before the viewport's start that is in step
// with p: lo + ((p - lo) mod step), a modulo that stays non-negative.
int FirstTile(int p, int view, int step) {
    // Example: p 5, view 0, step 16 gives lo -15, m 4 and a first tile at -11, which covers -11 to
    // 4; the next starts at 5.
    const int lo = view - step + 1;
    int m = (p - lo) % step;
    if (m < 0) m += step;
    return lo + m;
}

}  // namespace

void TileImage(const TImagePtr& image, float x, float y, int frame) {
    TRast2DGraphics* state = TRast2DGraphics::Drawing("TileImage");
    if (!state || !image || image->width <= 0 || image->height <= 0) return;
    TImageFramePtr f = image->Frame(frame);
    if (!f) return;
    const int w = image->width, h = image->height;
    const float px = x + state->origin_x - image->handle_x, py = y + state->origin_y - image->handle_y;
    const float flx = std::floor(px), fly = std::floor(py);
    // Tiles sit on whole pixels found by FirstTile, and the fraction is added back to each so the
    // sub-pixel position is kept.
    const float fx = px - flx, fy = py - fly;
    const int vx = state->viewport_x, vy = state->viewport_y, vw = state->viewport_w, vh = state->viewport_h;
    const int c0 = FirstTile(int(flx), vx, w), r0 = FirstTile(int(fly), vy, h);

    // Identity transform while tiling so the tiles land on the viewport grid; the state's own
    // transform is restored after.
    state->_driver->SetTransform(1, 0, 0, 1);
    for (int row = r0; row < vy + vh; row += h)
        for (int col = c0; col < vx + vw; col += w)
            f->Draw(0, 0, float(w), float(h), float(col) + fx, float(row) + fy);
    state->_driver->SetTransform(state->tform_ix, state->tform_iy, state->tform_jx, state->tform_jy);
}

TPixmapPtr LockImage(const TImagePtr& image, int frame, int read, int write) {
    return image ? image->Lock(frame, read, write) : nullptr;
}

// Nothing to do here: Lock with write already discarded the uploaded frame.
void UnlockImage(const TImagePtr&, int) {}

void GrabImage(const TImagePtr& image, int x, int y, int frame) {
    TRast2DGraphics* state = TRast2DGraphics::Drawing("GrabImage");
    if (!state || !image) return;
    // Grabs a rectangle the size of the image and masks it with the global mask colour current at
    // grab time.
    TPixmapPtr p = state->_driver->GrabPixmap(x, y, image->width, image->height);
    if (!p) return;
    if (image->flags & IMAGE_MASKED) p = MaskPixmap(p, g_mask_r, g_mask_g, g_mask_b);
    image->SetPixmap(frame, p);
}

}  // namespace kelvora
