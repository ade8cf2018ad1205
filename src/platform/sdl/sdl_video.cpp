#include "platform/sdl/sdl_video.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/frame_copy.h"
#include "platform/sdl/x11_watch.h"

namespace platform {
namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // glGetString name of the renderer string

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A renderer that draws through the CPU costs several times the plain framebuffer: true
// for SDL's software renderer and for GL renderers whose driver rasterises in software.
bool DrawsInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  const std::string name = Lower(info.name ? info.name : "");
  if (name.rfind("opengl", 0) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return true;
  const unsigned char* text = get_string(kGlRenderer);
  if (!text) return true;
  const std::string gl = Lower(reinterpret_cast<const char*>(text));
  for (const char* soft : {"llvmpipe", "softpipe", "software", "swrast", "swr"}) {
    if (gl.find(soft) != std::string::npos) return true;
  }
  return false;
}

// Whether a hardware renderer exists, probed on a hidden window. KOBAL_VIDEO_PATH
// ("texture" or "framebuffer") overrides the choice.
bool ProbeTexturePath() {
  if (const char* forced = std::getenv("KOBAL_VIDEO_PATH")) return std::strcmp(forced, "texture") == 0;
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
  if (!probe) return false;
  bool hardware = false;
  if (SDL_Renderer* r = SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED)) {
    hardware = !DrawsInSoftware(r);
    SDL_DestroyRenderer(r);
  }
  SDL_DestroyWindow(probe);
  return hardware;
}

void Unite(SDL_Rect& into, bool& has, const SDL_Rect& r) {
  if (!has) {
    into = r;
    has = true;
    return;
  }
  SDL_UnionRect(&into, &r, &into);
}

Uint32 Xrgb(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  return static_cast<Uint32>(r) << 16 | static_cast<Uint32>(g) << 8 | b;
}

}  // namespace

SdlVideo::~SdlVideo() { CloseAll(); }

void SdlVideo::CloseAll() {
  for (int n = kDisplays - 1; n >= 0; --n) Close(n);
}

SdlVideo::Display* SdlVideo::Find(int display) {
  if (display < 0 || display >= kDisplays) return nullptr;
  Display& d = m_displays[static_cast<std::size_t>(display)];
  return d.window ? &d : nullptr;
}

const SdlVideo::Display* SdlVideo::Find(int display) const {
  if (display < 0 || display >= kDisplays) return nullptr;
  const Display& d = m_displays[static_cast<std::size_t>(display)];
  return d.window ? &d : nullptr;
}

SDL_Window* SdlVideo::Window(int display) const {
  const Display* d = Find(display);
  return d ? d->window : nullptr;
}

int SdlVideo::DisplayOf(Uint32 window_id) const {
  for (int n = 0; n < kDisplays; ++n) {
    const Display& d = m_displays[static_cast<std::size_t>(n)];
    if (d.window && SDL_GetWindowID(d.window) == window_id) return n;
  }
  return 0;
}

bool SdlVideo::AttachRenderer(Display& d) {
  d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_ACCELERATED);
  if (!d.renderer) return false;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest pixel, as the engine's stretches
  d.texture = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, std::max(d.width, 1),
                                std::max(d.height, 1));
  return d.texture != nullptr;
}

void SdlVideo::DetachRenderer(Display& d) {
  if (d.texture) SDL_DestroyTexture(d.texture);
  if (d.renderer) SDL_DestroyRenderer(d.renderer);
  d.texture = nullptr;
  d.renderer = nullptr;
}

bool SdlVideo::OpenMain(const std::string& utf8_title, std::int32_t width, std::int32_t height) {
  m_texture_path = ProbeTexturePath();
  Display& d = m_displays[0];
  d.width = width;
  d.height = height;
  d.frame.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  d.window = SDL_CreateWindow(utf8_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_SHOWN);
  if (!d.window) return false;
  if (m_texture_path && !AttachRenderer(d)) {
    DetachRenderer(d);
    m_texture_path = false;
  }
  d.repaint = true;
  return true;
}

bool SdlVideo::Open(int display, const std::string& utf8_title, Rect client, bool decorated) {
  if (display <= 0 || display >= kDisplays) return false;
  Close(display);
  Display& d = m_displays[static_cast<std::size_t>(display)];
  d = Display{};
  d.width = std::max(client.w, 1);
  d.height = std::max(client.h, 1);
  d.frame.assign(static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height), 0);
  Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_SKIP_TASKBAR;
  if (!decorated) flags |= SDL_WINDOW_BORDERLESS;
  d.window = SDL_CreateWindow(utf8_title.c_str(), client.x, client.y, d.width, d.height, flags);
  if (!d.window) return false;
  if (m_texture_path && !AttachRenderer(d)) {
    Close(display);
    return false;
  }
  d.repaint = true;
  return true;
}

void SdlVideo::Close(int display) {
  Display* d = Find(display);
  if (!d) return;
  if (d->overlay) SDL_DestroyRenderer(d->overlay);
  DetachRenderer(*d);
  DestroyWindow(d->window);
  *d = Display{};
  m_stack.erase(std::remove(m_stack.begin(), m_stack.end(), display), m_stack.end());
}

void SdlVideo::ResizeWindow(Display& d) {
  if (!d.fullscreen) {
    SDL_SetWindowSize(d.window, std::max(1, d.width * d.zoom_x / 100), std::max(1, d.height * d.zoom_y / 100));
  }
  d.repaint = true;
}

void SdlVideo::SetFrameSize(int display, std::int32_t width, std::int32_t height) {
  Display* d = Find(display);
  if (!d || width < 1 || height < 1 || (d->width == width && d->height == height)) return;
  d->width = width;
  d->height = height;
  d->frame.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  d->has_dirty = false;
  if (d->renderer) {
    if (d->texture) SDL_DestroyTexture(d->texture);
    d->texture = SDL_CreateTexture(d->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    d->has_dirty = true;
    d->dirty = {0, 0, width, height};
  }
  ResizeWindow(*d);
}

void SdlVideo::SetPosition(int display, std::int32_t x, std::int32_t y) {
  if (Display* d = Find(display)) SDL_SetWindowPosition(d->window, x, y);
}

void SdlVideo::SetZoom(int display, std::int32_t percent_x, std::int32_t percent_y) {
  Display* d = Find(display);
  if (!d || percent_x < 1 || percent_y < 1 || (d->zoom_x == percent_x && d->zoom_y == percent_y)) return;
  d->zoom_x = percent_x;
  d->zoom_y = percent_y;
  ResizeWindow(*d);
}

void SdlVideo::SetFullscreen(int display, bool fullscreen) {
  Display* d = Find(display);
  if (!d || d->fullscreen == fullscreen) return;
  d->fullscreen = fullscreen;
  SDL_SetWindowFullscreen(d->window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  ResizeWindow(*d);
}

void SdlVideo::Stack(const std::vector<int>& bottom_to_top) {
  if (bottom_to_top == m_stack) return;
  m_stack = bottom_to_top;
  // Raising every window above the lowest, bottom first, leaves them in this order.
  for (std::size_t i = 1; i < bottom_to_top.size(); ++i) {
    if (Display* d = Find(bottom_to_top[i])) SDL_RaiseWindow(d->window);
  }
}

Rect SdlVideo::ClientRect(int display) const {
  const Display* d = Find(display);
  if (!d) return {};
  Rect r;
  SDL_GetWindowPosition(d->window, &r.x, &r.y);
  SDL_GetWindowSize(d->window, &r.w, &r.h);
  return r;
}

void SdlVideo::PresentAt(int display, const PixelView& picture, Rect source, std::int32_t x, std::int32_t y) {
  Display* d = Find(display);
  if (!d || !ClipPresent(picture, source, x, y, d->width, d->height)) return;
  CopyPicture(
      picture, source, x, y,
      [&](std::int32_t row) { return d->frame.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(d->width); },
      [](Uint32* out, std::int32_t px, std::uint8_t b, std::uint8_t g, std::uint8_t r) { out[px] = Xrgb(b, g, r); });
  Unite(d->dirty, d->has_dirty, SDL_Rect{x, y, source.w, source.h});
}

bool SdlVideo::Capture(int display, CapturedFrame& out) const {
  const Display* d = Find(display);
  if (!d) return false;
  out.width = d->width;
  out.height = d->height;
  out.bgr.resize(d->frame.size() * 3);
  for (std::size_t i = 0; i < d->frame.size(); ++i) {
    out.bgr[3 * i] = static_cast<std::uint8_t>(d->frame[i]);
    out.bgr[3 * i + 1] = static_cast<std::uint8_t>(d->frame[i] >> 8);
    out.bgr[3 * i + 2] = static_cast<std::uint8_t>(d->frame[i] >> 16);
  }
  return true;
}

void SdlVideo::Invalidate(int display) {
  if (Display* d = Find(display)) d->repaint = true;
}

SDL_Rect SdlVideo::OutputRect(const Display& d, int out_w, int out_h) const {
  if (!d.fullscreen) return {0, 0, d.width * d.zoom_x / 100, d.height * d.zoom_y / 100};
  // Fit the frame, aspect kept, centred.
  int w = out_w, h = out_h;
  if (std::int64_t{out_w} * d.height > std::int64_t{out_h} * d.width) {
    w = static_cast<int>(std::int64_t{d.width} * out_h / d.height);
  } else {
    h = static_cast<int>(std::int64_t{d.height} * out_w / d.width);
  }
  return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

void SdlVideo::ToClient(int display, std::int32_t& x, std::int32_t& y) const {
  const Display* d = Find(display);
  if (!d || !d->fullscreen) return;
  int out_w = 0, out_h = 0;
  SDL_GetWindowSize(d->window, &out_w, &out_h);
  const SDL_Rect dst = OutputRect(*d, out_w, out_h);
  if (dst.w <= 0 || dst.h <= 0) return;
  x = static_cast<std::int32_t>(std::int64_t{x - dst.x} * (d->width * d->zoom_x / 100) / dst.w);
  y = static_cast<std::int32_t>(std::int64_t{y - dst.y} * (d->height * d->zoom_y / 100) / dst.h);
}

void SdlVideo::ShowTexture(Display& d, bool push) {
  if (d.has_dirty) {
    SDL_UpdateTexture(d.texture, &d.dirty, d.frame.data() + static_cast<std::size_t>(d.dirty.y) * d.width + d.dirty.x,
                      d.width * 4);
  }
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(d.renderer, &out_w, &out_h);
  const SDL_Rect dst = OutputRect(d, out_w, out_h);
  SDL_SetRenderDrawColor(d.renderer, 0, 0, 0, 255);
  SDL_RenderClear(d.renderer);
  SDL_RenderCopy(d.renderer, d.texture, nullptr, &dst);
  if (push) SDL_RenderPresent(d.renderer);
}

void SdlVideo::ShowFramebuffer(Display& d, bool push) {
  SDL_Surface* surface = SDL_GetWindowSurface(d.window);
  if (!surface || surface->format->BytesPerPixel != 4) return;
  const SDL_Rect dst = OutputRect(d, surface->w, surface->h);
  if (dst.w <= 0 || dst.h <= 0) return;
  SDL_Rect region = d.has_dirty ? d.dirty : SDL_Rect{0, 0, 0, 0};
  if (d.repaint) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    region = {0, 0, d.width, d.height};
  }
  // Output pixels whose nearest frame pixel lies in the region.
  const std::int64_t fw = d.width, fh = d.height;
  int x0 = static_cast<int>((region.x * std::int64_t{dst.w} + fw - 1) / fw);
  int x1 = static_cast<int>(((region.x + region.w) * std::int64_t{dst.w} + fw - 1) / fw);
  int y0 = static_cast<int>((region.y * std::int64_t{dst.h} + fh - 1) / fh);
  int y1 = static_cast<int>(((region.y + region.h) * std::int64_t{dst.h} + fh - 1) / fh);
  x1 = std::min(x1, dst.w);
  y1 = std::min(y1, dst.h);
  const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 || surface->format->format == SDL_PIXELFORMAT_ARGB8888;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  for (int oy = y0; oy < y1; ++oy) {
    if (dst.y + oy < 0 || dst.y + oy >= surface->h) continue;
    const Uint32* in = d.frame.data() + static_cast<std::size_t>(oy * fh / dst.h) * static_cast<std::size_t>(d.width);
    auto* out = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(surface->pixels) + (dst.y + oy) * surface->pitch) + dst.x;
    if (dst.w == d.width && direct) {
      std::memcpy(out + x0, in + x0, static_cast<std::size_t>(x1 - x0) * 4);
      continue;
    }
    for (int ox = x0; ox < x1; ++ox) {
      const Uint32 p = in[ox * fw / dst.w];
      out[ox] = direct ? p : SDL_MapRGB(surface->format, static_cast<Uint8>(p >> 16), static_cast<Uint8>(p >> 8), static_cast<Uint8>(p));
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!push) return;
  if (d.repaint) {
    SDL_UpdateWindowSurface(d.window);
  } else if (x1 > x0 && y1 > y0) {
    const SDL_Rect changed{dst.x + x0, dst.y + y0, x1 - x0, y1 - y0};
    SDL_UpdateWindowSurfaceRects(d.window, &changed, 1);
  }
}

SDL_Renderer* SdlVideo::BeginOverlay(int display) {
  Display* d = Find(display);
  if (!d) return nullptr;
  if (d->renderer) return d->renderer;
  if (!d->overlay) {
    SDL_Surface* surface = SDL_GetWindowSurface(d->window);
    if (surface) d->overlay = SDL_CreateSoftwareRenderer(surface);
  }
  return d->overlay;
}

void SdlVideo::DrawUnderOverlay(int display) {
  Display* d = Find(display);
  if (!d) return;
  d->repaint = true;
  if (d->renderer) {
    ShowTexture(*d, false);
  } else {
    ShowFramebuffer(*d, false);
  }
  d->has_dirty = false;
}

void SdlVideo::PresentOverlay(int display) {
  Display* d = Find(display);
  if (!d) return;
  if (d->renderer) {
    SDL_RenderPresent(d->renderer);
  } else {
    SDL_UpdateWindowSurface(d->window);
  }
}

void SdlVideo::EndOverlay(int display) {
  Display* d = Find(display);
  if (!d) return;
  if (d->overlay) SDL_DestroyRenderer(d->overlay);
  d->overlay = nullptr;
  d->repaint = true;
}

void SdlVideo::Flush() {
  for (Display& d : m_displays) {
    if (!d.window || (!d.has_dirty && !d.repaint)) continue;
    if (d.renderer) {
      ShowTexture(d);
    } else {
      ShowFramebuffer(d);
    }
    d.has_dirty = false;
    d.repaint = false;
  }
}

bool SdlVideo::ReadBack(int display, CapturedFrame& out) {
  Display* d = Find(display);
  if (!d) return false;
  Flush();
  std::vector<Uint32> pixels;
  int w = 0, h = 0;
  if (d->renderer) {
    SDL_GetRendererOutputSize(d->renderer, &w, &h);
    const SDL_Rect dst = OutputRect(*d, w, h);
    SDL_RenderClear(d->renderer);
    SDL_RenderCopy(d->renderer, d->texture, nullptr, &dst);
    pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (SDL_RenderReadPixels(d->renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), w * 4) != 0) return false;
  } else {
    SDL_Surface* surface = SDL_GetWindowSurface(d->window);
    if (!surface) return false;
    w = surface->w;
    h = surface->h;
    pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (SDL_ConvertPixels(w, h, surface->format->format, surface->pixels, surface->pitch, SDL_PIXELFORMAT_RGB888,
                          pixels.data(), w * 4) != 0) {
      return false;
    }
  }
  out.width = w;
  out.height = h;
  out.bgr.resize(pixels.size() * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    out.bgr[3 * i] = static_cast<std::uint8_t>(pixels[i]);
    out.bgr[3 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
    out.bgr[3 * i + 2] = static_cast<std::uint8_t>(pixels[i] >> 16);
  }
  return true;
}

}  // namespace platform
