/* The C interface of image plug-ins: native shared objects named *.spi in the program
 * folder, each exporting these four functions with C linkage. docs/plugins.md describes the
 * calling pattern. This header is plain C so that plug-ins can include it as it is. */
#ifndef KOBAL_PLUGIN_ABI_H
#define KOBAL_PLUGIN_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* GetPicture flag: bits 0-2 say where the picture comes from. The engine always passes
 * memory (buf points at the whole file, len is its size). */
#define SPI_INPUT_FILE 0u
#define SPI_INPUT_MEMORY 1u

/* Results of GetPictureInfo and GetPicture. */
#define SPI_OK 0
#define SPI_NOT_IMPLEMENTED (-1)
#define SPI_ABORTED 1
#define SPI_UNKNOWN_FORMAT 2
#define SPI_BROKEN_DATA 3
#define SPI_NO_MEMORY 4

/* IsSupported receives this many bytes of the file (zero-padded when it is shorter). */
#define SPI_HEADER_BYTES 2048

#pragma pack(push, 1)
typedef struct SpiPictureInfo {
  int32_t left, top;       /* position the picture wants */
  int32_t width, height;
  uint16_t x_density, y_density;
  int16_t colour_depth;    /* bits per pixel */
  void* text;              /* malloc'd text about the picture, or NULL */
} SpiPictureInfo;
#pragma pack(pop)

/* Progress callback handed to GetPicture; non-zero asks the plug-in to stop. */
typedef int (*SpiProgress)(int done, int total, intptr_t data);

/* infono 0: API version ("00IN"); 1: plug-in name; 2n+2, 2n+3: file pattern and description
 * of format n. Copies at most buflen - 1 bytes and a NUL; returns the length, 0 past the end. */
typedef int (*SpiGetPluginInfoFn)(int infono, char* buf, int buflen);
/* Non-zero when the plug-in decodes this file; `header` holds its first SPI_HEADER_BYTES. */
typedef int (*SpiIsSupportedFn)(const char* filename, const void* header);
typedef int (*SpiGetPictureInfoFn)(const char* buf, intptr_t len, unsigned int flag,
                                   SpiPictureInfo* info);
/* Decodes to a device-independent bitmap: *info receives a malloc'd block holding a 40-byte
 * bitmap info header and its colour table, *bits a malloc'd block of the pixel rows (bottom
 * row first unless the height is negative, each padded to 4 bytes). The caller releases both
 * with free(). */
typedef int (*SpiGetPictureFn)(const char* buf, intptr_t len, unsigned int flag, void** info,
                               void** bits, SpiProgress progress, intptr_t data);

#ifdef __cplusplus
}
#endif

#endif
