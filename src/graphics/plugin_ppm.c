/* A sample image plug-in: binary Netpbm pictures (P6 colour, P5 grey, maximum value 255)
 * decoded to 24-bit bitmaps. Built as ppm.spi; docs/plugins.md describes the interface. */
#include <stdlib.h>
#include <string.h>

#include "graphics/plugin_abi.h"

#define EXPORT __attribute__((visibility("default")))

typedef struct {
  const unsigned char* p;
  const unsigned char* end;
} Cursor;

static void SkipSpace(Cursor* c) {
  while (c->p < c->end) {
    if (*c->p == '#') {
      while (c->p < c->end && *c->p != '\n') ++c->p;
    } else if (*c->p == ' ' || *c->p == '\t' || *c->p == '\r' || *c->p == '\n') {
      ++c->p;
    } else {
      break;
    }
  }
}

/* A decimal header number; -1 when there is none or it exceeds 1 << 20. */
static long Number(Cursor* c) {
  long v = 0;
  int digits = 0;
  SkipSpace(c);
  while (c->p < c->end && *c->p >= '0' && *c->p <= '9') {
    v = v * 10 + (*c->p++ - '0');
    if (v > (1L << 20)) return -1;
    ++digits;
  }
  return digits ? v : -1;
}

typedef struct {
  long width, height;
  int grey;
  const unsigned char* pixels;
} Header;

static int ReadHeader(const unsigned char* buf, intptr_t len, Header* h) {
  Cursor c = {buf, buf + len};
  if (len < 2 || buf[0] != 'P' || (buf[1] != '6' && buf[1] != '5')) return 0;
  h->grey = buf[1] == '5';
  c.p += 2;
  h->width = Number(&c);
  h->height = Number(&c);
  long maxval = Number(&c);
  if (h->width <= 0 || h->height <= 0 || maxval != 255 || c.p >= c.end) return 0;
  ++c.p; /* the single white-space byte before the samples */
  long need = h->width * h->height * (h->grey ? 1 : 3);
  if (c.end - c.p < need) return 0;
  h->pixels = c.p;
  return 1;
}

EXPORT int GetPluginInfo(int infono, char* buf, int buflen) {
  static const char* const info[] = {"00IN", "Netpbm sample plug-in", "*.ppm;*.pgm", "Netpbm pictures"};
  if (infono < 0 || infono >= 4 || buflen <= 0) return 0;
  size_t n = strlen(info[infono]);
  if (n > (size_t)buflen - 1) n = (size_t)buflen - 1;
  memcpy(buf, info[infono], n);
  buf[n] = 0;
  return (int)n;
}

EXPORT int IsSupported(const char* filename, const void* header) {
  const unsigned char* h = (const unsigned char*)header;
  (void)filename;
  return h[0] == 'P' && (h[1] == '6' || h[1] == '5') &&
         (h[2] == ' ' || h[2] == '\n' || h[2] == '\r' || h[2] == '\t');
}

EXPORT int GetPictureInfo(const char* buf, intptr_t len, unsigned int flag, SpiPictureInfo* info) {
  Header h;
  if ((flag & 7u) != SPI_INPUT_MEMORY) return SPI_NOT_IMPLEMENTED;
  if (!ReadHeader((const unsigned char*)buf, len, &h)) return SPI_UNKNOWN_FORMAT;
  memset(info, 0, sizeof *info);
  info->width = (int32_t)h.width;
  info->height = (int32_t)h.height;
  info->colour_depth = 24;
  return SPI_OK;
}

static void Put32(unsigned char* p, uint32_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}

EXPORT int GetPicture(const char* buf, intptr_t len, unsigned int flag, void** info, void** bits,
                      SpiProgress progress, intptr_t data) {
  Header h;
  if ((flag & 7u) != SPI_INPUT_MEMORY) return SPI_NOT_IMPLEMENTED;
  if (!ReadHeader((const unsigned char*)buf, len, &h)) return SPI_UNKNOWN_FORMAT;
  size_t stride = ((size_t)h.width * 3 + 3) / 4 * 4;
  unsigned char* head = calloc(1, 40);
  unsigned char* rows = calloc(stride, (size_t)h.height);
  if (!head || !rows) {
    free(head);
    free(rows);
    return SPI_NO_MEMORY;
  }
  Put32(head, 40);
  Put32(head + 4, (uint32_t)h.width);
  Put32(head + 8, (uint32_t)h.height);
  head[12] = 1;
  head[14] = 24;
  for (long y = 0; y < h.height; ++y) {
    /* Bitmap rows go bottom-up; Netpbm rows top-down, red, green, blue. */
    unsigned char* out = rows + (size_t)(h.height - 1 - y) * stride;
    for (long x = 0; x < h.width; ++x) {
      const unsigned char* s = h.pixels + (size_t)(y * h.width + x) * (h.grey ? 1 : 3);
      out[x * 3 + 0] = h.grey ? s[0] : s[2];
      out[x * 3 + 1] = h.grey ? s[0] : s[1];
      out[x * 3 + 2] = s[0];
    }
    if (progress && progress((int)y + 1, (int)h.height, data)) {
      free(head);
      free(rows);
      return SPI_ABORTED;
    }
  }
  *info = head;
  *bits = rows;
  return SPI_OK;
}
