#pragma once

// File-type detection by signature and structure, through a byte source (byte_source.h). The
// detector reads the first 64 KiB (or what the source gives before it reports the end), and for
// ZIP and compound files it seeks to what their directories point at (the ZIP central directory
// is found from the end). It never needs more than the source gives: a head/tail view of a large
// file answers every read, and what lies in its gap reads as the end of the data.
//
// Answers: "application/x-empty" when the first read gives no bytes; the MIME type of a
// recognised format; "application/octet-stream" for anything else. A read or seek error of the
// source is returned as such.
//
// Formats and the MIME type each layout gives (signatures at offset 0 unless said otherwise):
//  ISO base media (a box "ftyp" at offset 4): the major brand, else the first compatible brand
//   of this list, gives the type: heic heix heim heis "image/heic"; hevc hevx hevm hevs
//   "image/heic-sequence"; avif avis "image/avif"; "M4A " "M4B " "M4P " "audio/x-m4a";
//   "F4A " "F4B " "audio/mp4"; "M4V " M4VH M4VP "video/x-m4v"; "qt  " "video/quicktime";
//   3g2* "video/3gpp2", other 3g* "video/3gpp"; mp41 mp42 avc1 "f4v " mmp4 MSNV "video/mp4".
//   Otherwise mif1 among the brands gives "image/heif", msf1 "image/heif-sequence", and any
//   other brand set (isom, iso2, dash, ...) "application/mp4".
//  QuickTime without ftyp (a first atom moov, mdat, wide, free, skip or pnot): "video/quicktime".
//  JPEG 2000 signature box, then the ftyp brand: "jp2 " "image/jp2", "jpx " "image/jpx",
//   "jpm " "image/jpm", mjp2 mj2s "video/mj2" (another brand "image/jp2"); a bare codestream
//   FF 4F FF 51 "image/x-jp2-codestream".
//  JPEG XL codestream FF 0A or container box "JXL ": "image/jxl".
//  JPEG FF D8 FF: "image/jls" when the first frame header is SOF55 (JPEG-LS), else "image/jpeg".
//  RIFF: WAVE "audio/vnd.wave" (also RF64 and BW64), "AVI " "video/x-msvideo", WEBP
//   "image/webp", "AMV " "video/x-amv", RMID "audio/midi".
//  EBML: doctype matroska "video/matroska", or "audio/matroska" when the tracks in the head
//   hold audio and no video; doctype webm "video/webm" or "audio/webm" alike.
//  Ogg: the first pages' streams: any Theora, Dirac or Daala stream "video/ogg"; else an Opus
//   stream first "audio/opus"; else Vorbis, FLAC or Speex "audio/ogg"; else "application/ogg".
//  ASF: any video stream "video/x-ms-wmv" when its codec is WMV (WMV1-3, WMVA, WVC1, WMVP,
//   WVP2), else "video/x-ms-asf"; only audio streams, all WMA, "audio/x-ms-wma"; anything else
//   "video/x-ms-asf".
//  ZIP: "[Content_Types].xml" with parts under word/, xl/ or ppt/ (the central directory, else
//   the local headers in the head) gives the OOXML document, spreadsheet or presentation type;
//   any other ZIP "application/zip".
//  Compound file (CFB): a stream WordDocument "application/msword"; Workbook or Book
//   "application/vnd.ms-excel"; "PowerPoint Document" "application/vnd.ms-powerpoint"; other
//   compound files "application/x-ole-storage".
//  Audio: ID3 (then what follows the tag: FLAC, ADTS or else "audio/mpeg"), MPEG audio frames
//   "audio/mpeg", ADTS or ADIF "audio/aac", fLaC "audio/flac", FORM AIFF/AIFC "audio/x-aiff",
//   MThd "audio/midi", .snd "audio/basic", AC-3 sync frames "audio/ac3", wvpk "audio/wavpack".
//  Video: MPEG transport stream (sync bytes every 188 bytes, or 192 with a time code)
//   "video/mp2t"; MPEG program stream or video sequence header "video/mpeg"; FLV "video/x-flv";
//   MXF header partition "application/mxf".
//  Images: PNG "image/png", JNG "image/x-jng", GIF "image/gif", TIFF and BigTIFF "image/tiff",
//   JPEG XR "image/jxr", 8BPS "image/vnd.adobe.photoshop", BMP "image/bmp", ICO
//   "image/vnd.microsoft.icon", PFM "image/x-pfm", PNM P1/P4 "image/x-portable-bitmap", P2/P5
//   "image/x-portable-graymap", P3/P6 "image/x-portable-pixmap", P7 "image/x-portable-arbitrarymap".
//  Documents: %PDF- "application/pdf"; {\rtf "application/rtf".
//  Text (valid UTF-8, an optional byte-order mark): an armoured PGP public or private key block
//   "application/pgp-keys"; BEGIN:VCALENDAR "text/calendar"; an XML document whose root is svg
//   "image/svg+xml"; any other text without binary control characters "text/plain".
//  Archives: gzip "application/gzip", 7z "application/x-7z-compressed".

#include <expected>
#include <string>

#include "common/file/byte_source.h"

namespace file {

// Reads `source` from its current position (the start of the data).
std::expected<std::string, SourceError> detect_mime_type(ByteSource& source);

// What the offered object answers: the detector's type with "application/mp4" given as
// "video/mp4" and "video/x-msvideo" as "video/avi", or "application/octet-stream" when the
// source fails.
std::string mime_type_of(ByteSource& source);

}  // namespace file
