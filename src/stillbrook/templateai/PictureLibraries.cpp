// The WebP, HEIF and EXIF functions the reference pictures use, each handing
// the call to the library's own function. The libraries are opened the first
// time a picture of their kind is read, not at the program's start: libheif
// alone brings four video codecs whose loading every start would otherwise
// pay before the window can open. Without a library its calls fail the way
// the library reports a failure, and the picture counts as unreadable.
#include <libexif/exif-data.h>
#include <libheif/heif.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "stillbrook/platform/LazyLibrary.h"

#ifndef TESSARINE_WEBP_SONAME
// The guard lets a build set another name for a system that ships the library under a different
// one. The number in a soname is its binary version: the forwarders below cast what they find to
// the prototypes of the headers compiled here, so a name from another binary version could be
// called with the wrong arguments or struct layouts.
#define TESSARINE_WEBP_SONAME "libwebp.so.7"
#endif
#ifndef TESSARINE_WEBPDEMUX_SONAME
// The demuxer is a library of its own beside the decoder, with its own binary version, so the two
// numbers move independently.
#define TESSARINE_WEBPDEMUX_SONAME "libwebpdemux.so.2"
#endif
#ifndef TESSARINE_HEIF_SONAME
#define TESSARINE_HEIF_SONAME "libheif.so.1"
#endif
#ifndef TESSARINE_EXIF_SONAME
#define TESSARINE_EXIF_SONAME "libexif.so.12"
#endif

namespace {

using stillbrook::platform::LazyLibrary;

// The accessor is passed to TESSARINE_FORWARD by name, and the forwarder calls it inside its own
// static initialiser. The object is therefore built at the first forwarded call, by one thread
// even when several arrive together, and every WebP decoding forwarder shares it.
LazyLibrary& webp() {
    static LazyLibrary library(TESSARINE_WEBP_SONAME, "reading WebP pictures");
    return library;
}
// Kept apart from webp() because a symbol is looked up in one library: the demux functions are not
// in the decoder's file.
LazyLibrary& webpDemux() {
    static LazyLibrary library(TESSARINE_WEBPDEMUX_SONAME, "reading WebP picture details");
    return library;
}
LazyLibrary& heif() {
    static LazyLibrary library(TESSARINE_HEIF_SONAME, "reading HEIC pictures");
    return library;
}
LazyLibrary& exif() {
    static LazyLibrary library(TESSARINE_EXIF_SONAME, "reading picture orientations");
    return library;
}

// Returned by value from the three forwarders that answer with a heif_error. The code differs from
// heif_error_Ok, so a caller's usual check sees a failure, and the message is a string literal, so
// its pointer stays valid in every copy.
const heif_error missingHeif{heif_error_Unsupported_feature, heif_suberror_Unspecified,
                             "The library for reading HEIC pictures could not be loaded."};

}  // namespace

// The library's function of the same name, looked up once; `fallback` is
// what the call answers without it.
#define TESSARINE_FORWARD(library, returns, name, params, args, fallback)                     \
    returns name params {                                                                     \
        static auto* const to = reinterpret_cast<decltype(&::name)>(library().symbol(#name)); \
        return to ? to args : fallback;                                                       \
    }

extern "C" {

// WebPInitDecoderConfig, WebPGetFeatures and WebPDemux are inline in the headers and call these
// Internal functions with the header's ABI version, so it is the Internal names that need a
// definition. Each forwarder keeps its own static pointer, and a null one is kept as well, so a
// failed lookup is not tried again. A fallback has to read as failure to the callers: 0 or null
// for most, -1 for the size of a missing image channel. For functions without a result it is
// void(), which gives both arms of the conditional the same type.
TESSARINE_FORWARD(webp, int, WebPInitDecoderConfigInternal, (WebPDecoderConfig * config, int version),
                  (config, version), 0)
TESSARINE_FORWARD(webp, VP8StatusCode, WebPGetFeaturesInternal,
                  (const uint8_t* data, size_t size, WebPBitstreamFeatures* features, int version),
                  (data, size, features, version), VP8_STATUS_UNSUPPORTED_FEATURE)
TESSARINE_FORWARD(webp, VP8StatusCode, WebPDecode,
                  (const uint8_t* data, size_t size, WebPDecoderConfig* config), (data, size, config),
                  VP8_STATUS_UNSUPPORTED_FEATURE)
TESSARINE_FORWARD(webp, void, WebPFreeDecBuffer, (WebPDecBuffer * buffer), (buffer), void())

TESSARINE_FORWARD(webpDemux, WebPDemuxer*, WebPDemuxInternal,
                  (const WebPData* data, int partial, WebPDemuxState* state, int version),
                  (data, partial, state, version), nullptr)
TESSARINE_FORWARD(webpDemux, int, WebPDemuxGetChunk,
                  (const WebPDemuxer* demux, const char fourcc[4], int number, WebPChunkIterator* iter),
                  (demux, fourcc, number, iter), 0)
TESSARINE_FORWARD(webpDemux, void, WebPDemuxReleaseChunkIterator, (WebPChunkIterator * iter), (iter), void())
TESSARINE_FORWARD(webpDemux, void, WebPDemuxDelete, (WebPDemuxer * demux), (demux), void())

TESSARINE_FORWARD(heif, heif_context*, heif_context_alloc, (void), (), nullptr)
TESSARINE_FORWARD(heif, void, heif_context_free, (heif_context * ctx), (ctx), void())
TESSARINE_FORWARD(heif, heif_error, heif_context_read_from_memory_without_copy,
                  (heif_context * ctx, const void* mem, size_t size, const heif_reading_options* options),
                  (ctx, mem, size, options), missingHeif)
TESSARINE_FORWARD(heif, heif_error, heif_context_get_primary_image_handle,
                  (heif_context * ctx, heif_image_handle** handle), (ctx, handle), missingHeif)
TESSARINE_FORWARD(heif, void, heif_image_handle_release, (const heif_image_handle* handle), (handle), void())
TESSARINE_FORWARD(heif, int, heif_image_handle_get_width, (const heif_image_handle* handle), (handle), 0)
TESSARINE_FORWARD(heif, int, heif_image_handle_get_height, (const heif_image_handle* handle), (handle), 0)
TESSARINE_FORWARD(heif, heif_error, heif_decode_image,
                  (const heif_image_handle* handle, heif_image** image, heif_colorspace colorspace,
                   heif_chroma chroma, const heif_decoding_options* options),
                  (handle, image, colorspace, chroma, options), missingHeif)
TESSARINE_FORWARD(heif, void, heif_image_release, (const heif_image* image), (image), void())
TESSARINE_FORWARD(heif, int, heif_image_get_width, (const heif_image* image, heif_channel channel),
                  (image, channel), -1)
TESSARINE_FORWARD(heif, int, heif_image_get_height, (const heif_image* image, heif_channel channel),
                  (image, channel), -1)
TESSARINE_FORWARD(heif, const uint8_t*, heif_image_get_plane_readonly,
                  (const heif_image* image, heif_channel channel, int* stride), (image, channel, stride),
                  nullptr)

TESSARINE_FORWARD(exif, ExifData*, exif_data_new_from_data, (const unsigned char* data, unsigned int size),
                  (data, size), nullptr)
TESSARINE_FORWARD(exif, ExifEntry*, exif_content_get_entry, (ExifContent * content, ExifTag tag),
                  (content, tag), nullptr)
TESSARINE_FORWARD(exif, ExifShort, exif_get_short, (const unsigned char* bytes, ExifByteOrder order),
                  (bytes, order), 0)
TESSARINE_FORWARD(exif, ExifByteOrder, exif_data_get_byte_order, (ExifData * data), (data),
                  EXIF_BYTE_ORDER_MOTOROLA)
TESSARINE_FORWARD(exif, void, exif_data_unref, (ExifData * data), (data), void())

}  // extern "C"
