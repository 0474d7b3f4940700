#!/usr/bin/python3
"""Writes the file-type detector's fixtures into detector/ beside this script, and
detector/expected.tsv (file name, then the MIME type the offered object must answer).

Every fixture is built here from the format's published layout (signatures, headers, boxes,
chunks, directory entries); none is taken from elsewhere. Content that a detector does not read
is filler, and several fixtures are longer than 8 KiB so that a 4 KiB head and tail leave a gap.

Run: /usr/bin/python3 common/file/testdata/make_detector_fixtures.py
"""

import gzip
import io
import os
import random
import struct
import zipfile
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "detector")
rng = random.Random(29)
fixtures = []


def fixture(name, mime, data):
    fixtures.append((name, mime, data))


def filler(n):
    return rng.randbytes(n)


def be16(v): return struct.pack(">H", v)
def be32(v): return struct.pack(">I", v)
def le16(v): return struct.pack("<H", v)
def le32(v): return struct.pack("<I", v)
def le64(v): return struct.pack("<Q", v)


# ---- ISO base media file format (ISO/IEC 14496-12): boxes of size, type, payload ----------

def box(kind, payload):
    return be32(8 + len(payload)) + kind + payload


def ftyp(major, compatible):
    return box(b"ftyp", major + be32(0) + b"".join(compatible))


def iso_file(major, compatible, media=12000):
    return ftyp(major, compatible) + box(b"free", b"") + box(b"mdat", filler(media)) + box(b"moov", box(b"mvhd", bytes(100)))


fixture("m4a.m4a", "audio/x-m4a", iso_file(b"M4A ", [b"M4A ", b"mp42", b"isom"]))
fixture("f4a.f4a", "audio/mp4", iso_file(b"F4A ", [b"iso2", b"F4A "]))
fixture("heic.heic", "image/heic", iso_file(b"heic", [b"mif1", b"heic"]))
fixture("heic_in_compatible.heic", "image/heic", iso_file(b"mif1", [b"mif1", b"heic"]))
fixture("heics.heics", "image/heic-sequence", iso_file(b"msf1", [b"msf1", b"hevc"]))
fixture("heif.heif", "image/heif", iso_file(b"mif1", [b"mif1", b"miaf"]))
fixture("heifs.heifs", "image/heif-sequence", iso_file(b"msf1", [b"msf1", b"iso8"]))
fixture("avif.avif", "image/avif", iso_file(b"avif", [b"avif", b"mif1", b"miaf"]))
fixture("m4v.m4v", "video/x-m4v", iso_file(b"M4V ", [b"M4V ", b"M4A ", b"mp42", b"isom"]))
fixture("mov.mov", "video/quicktime", iso_file(b"qt  ", [b"qt  "]))
fixture("mov_without_ftyp.mov", "video/quicktime",
        box(b"moov", box(b"mvhd", bytes(100))) + box(b"mdat", filler(12000)))
fixture("mp4.mp4", "video/mp4", iso_file(b"mp42", [b"isom", b"mp42"]))
fixture("iso_generic.mp4", "video/mp4", iso_file(b"isom", [b"isom", b"iso2"]))  # "application/mp4" replaced
fixture("3gp.3gp", "video/3gpp", iso_file(b"3gp5", [b"3gp5", b"isom"]))


# ---- JPEG 2000 (ISO/IEC 15444-1 annex I, -2, -6, -3) and JPEG XL (ISO/IEC 18181-2) ---------

JP2_SIGNATURE = box(b"jP  ", b"\r\n\x87\n")
jp2_header = box(b"jp2h", box(b"ihdr", be32(8) + be32(8) + be16(3) + bytes([7, 7, 0, 0])))
codestream = b"\xff\x4f\xff\x51" + be16(41) + be16(0) + be32(8) * 2 + be32(0) * 2 + be32(8) * 2 + be32(0) * 2 \
    + be16(1) + bytes([7, 1, 1]) + b"\xff\xd9"
fixture("jp2.jp2", "image/jp2", JP2_SIGNATURE + ftyp(b"jp2 ", [b"jp2 "]) + jp2_header + box(b"jp2c", codestream))
fixture("jpx.jpx", "image/jpx", JP2_SIGNATURE + ftyp(b"jpx ", [b"jpx ", b"jp2 "]) + jp2_header + box(b"jp2c", codestream))
fixture("jpm.jpm", "image/jpm", JP2_SIGNATURE + ftyp(b"jpm ", [b"jpm "]) + box(b"mhdr", bytes(20)))
fixture("mj2.mj2", "video/mj2", JP2_SIGNATURE + ftyp(b"mjp2", [b"mjp2"]) + box(b"mdat", filler(12000)))
fixture("j2k.j2c", "image/x-jp2-codestream", codestream)
fixture("jxl_codestream.jxl", "image/jxl", b"\xff\x0a" + filler(200))
fixture("jxl_container.jxl", "image/jxl",
        box(b"JXL ", b"\r\n\x87\n") + ftyp(b"jxl ", [b"jxl "]) + box(b"jxlc", b"\xff\x0a" + filler(200)))


# ---- JPEG family: markers of ITU T.81, JPEG-LS (T.87), JPEG XR (T.832), JNG -----------------

def segment(marker, payload):
    return bytes([0xFF, marker]) + be16(2 + len(payload)) + payload


jfif = segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
dqt = segment(0xDB, b"\x00" + bytes(range(1, 65)))
sof0 = segment(0xC0, b"\x08" + be16(8) + be16(8) + b"\x03" + b"\x01\x11\x00\x02\x11\x00\x03\x11\x00")
sos = segment(0xDA, b"\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00")
fixture("jpeg.jpg", "image/jpeg", b"\xff\xd8" + jfif + dqt + sof0 + sos + filler(9000).replace(b"\xff", b"\x00") + b"\xff\xd9")
sof55 = segment(0xF7, b"\x08" + be16(8) + be16(8) + b"\x01" + b"\x01\x11\x00")
fixture("jpeg_ls.jls", "image/jls", b"\xff\xd8" + sof55 + segment(0xDA, b"\x01\x01\x00\x00\x00\x00") + bytes(64) + b"\xff\xd9")
fixture("jxr.jxr", "image/jxr", b"II\xbc\x01" + le32(8) + le16(0) + filler(100))


# ---- PNG (ISO/IEC 15948) and JNG: signature, then chunks of length, type, data, CRC ---------

def chunk(kind, data):
    return be32(len(data)) + kind + data + be32(zlib.crc32(kind + data))


def png(width, height):
    rows = b"".join(b"\x00" + filler(width * 4) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", be32(width) + be32(height) + bytes([8, 6, 0, 0, 0]))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


fixture("png.png", "image/png", png(48, 48))
fixture("jng.jng", "image/x-jng", b"\x8bJNG\r\n\x1a\n" + chunk(b"JHDR", be32(8) + be32(8) + bytes([10, 8, 8, 0, 0, 0, 0, 0])) + chunk(b"IEND", b""))
fixture("gif.gif", "image/gif", b"GIF89a" + le16(1) + le16(1) + b"\x80\x00\x00" + bytes(6)
        + b"\x2c" + le16(0) * 2 + le16(1) * 2 + b"\x00\x02\x02\x44\x01\x00\x3b")


# ---- Other raster formats --------------------------------------------------------------------

def tiff(little):
    e = "<" if little else ">"
    entries = [(256, 3, 1, 8), (257, 3, 1, 8), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1), (273, 4, 1, 128)]
    ifd = struct.pack(e + "H", len(entries))
    for tag, kind, count, value in entries:
        ifd += struct.pack(e + "HHI", tag, kind, count) + (struct.pack(e + "HH", value, 0) if kind == 3 else struct.pack(e + "I", value))
    ifd += struct.pack(e + "I", 0)
    head = (b"II*\x00" if little else b"MM\x00*") + struct.pack(e + "I", 8)
    return head + ifd + bytes(128 - len(head) - len(ifd)) + filler(64)


fixture("tiff_le.tif", "image/tiff", tiff(True))
fixture("tiff_be.tif", "image/tiff", tiff(False))
fixture("psd.psd", "image/vnd.adobe.photoshop",
        b"8BPS" + be16(1) + bytes(6) + be16(3) + be32(8) + be32(8) + be16(8) + be16(3) + be32(0) * 3 + be16(0) + filler(192))
fixture("pfm.pfm", "image/x-pfm", b"PF\n4 4\n-1.0\n" + struct.pack("<48f", *([0.5] * 48)))
fixture("pgm.pgm", "image/x-portable-graymap", b"P5\n# made by hand\n4 4\n255\n" + filler(16))
fixture("ppm.ppm", "image/x-portable-pixmap", b"P6\n4 4\n255\n" + filler(48))
vp8l = b"\x2f" + bytes([0x00, 0x00, 0x00, 0x00]) + filler(20)
fixture("webp.webp", "image/webp", b"RIFF" + le32(4 + 8 + len(vp8l)) + b"WEBP" + b"VP8L" + le32(len(vp8l)) + vp8l)
bmp_pixels = filler(16 * 16 * 3)
fixture("bmp.bmp", "image/bmp", b"BM" + le32(54 + len(bmp_pixels)) + le32(0) + le32(54)
        + le32(40) + le32(16) + le32(16) + le16(1) + le16(24) + le32(0) + le32(len(bmp_pixels)) + le32(2835) * 2 + le32(0) * 2
        + bmp_pixels)
icon_png = png(16, 16)
fixture("ico.ico", "image/vnd.microsoft.icon", le16(0) + le16(1) + le16(1)
        + bytes([16, 16, 0, 0]) + le16(1) + le16(32) + le32(len(icon_png)) + le32(22) + icon_png)


# ---- RIFF (WAVE, AVI, AMV), AIFF, FLAC, MIDI, Sun audio, WavPack ------------------------------

def riff(form, chunks):
    body = form + b"".join(kind + le32(len(data)) + data + (b"\x00" if len(data) % 2 else b"") for kind, data in chunks)
    return b"RIFF" + le32(len(body)) + body


fmt = le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16)
fixture("wave.wav", "audio/vnd.wave", riff(b"WAVE", [(b"fmt ", fmt), (b"data", filler(12000))]))
avih = le32(40000) + le32(0) * 3 + le32(10) + le32(0) + le32(1) + le32(0) + le32(8) + le32(8) + le32(0) * 4
avi_hdrl = b"hdrl" + b"avih" + le32(len(avih)) + avih
fixture("avi.avi", "video/avi",  # "video/x-msvideo" replaced
        riff(b"AVI ", [(b"LIST", avi_hdrl), (b"LIST", b"movi" + b"00dc" + le32(12000) + filler(12000))]))
fixture("amv.amv", "video/x-amv", riff(b"AMV ", [(b"LIST", b"hdrl" + b"amvh" + le32(56) + bytes(56)), (b"LIST", b"movi" + filler(9000))]))

comm = be16(1) + be32(100) + be16(16) + b"\x40\x0b\xfa\x00\x00\x00\x00\x00\x00\x00"  # 8000 Hz as an 80-bit float
aiff_body = b"AIFF" + b"COMM" + be32(len(comm)) + comm + b"SSND" + be32(8 + 200) + be32(0) * 2 + filler(200)
fixture("aiff.aiff", "audio/x-aiff", b"FORM" + be32(len(aiff_body)) + aiff_body)
streaminfo = be16(4096) + be16(4096) + b"\x00\x00\x00" * 2 + bytes([0x0a, 0xc4, 0x42, 0xf0]) + bytes(4) + bytes(16)
fixture("flac.flac", "audio/flac", b"fLaC" + bytes([0x80]) + len(streaminfo).to_bytes(3, "big") + streaminfo + filler(9000))
track = b"\x00\xff\x51\x03\x07\xa1\x20\x00\x90\x3c\x40\x60\x80\x3c\x40\x00\xff\x2f\x00"
fixture("midi.mid", "audio/midi", b"MThd" + be32(6) + be16(0) + be16(1) + be16(96) + b"MTrk" + be32(len(track)) + track)
fixture("au.au", "audio/basic", b".snd" + be32(24) + be32(8000) + be32(2) + be32(8000) + be32(1) + filler(8000))
fixture("wavpack.wv", "audio/wavpack", b"wvpk" + le32(24 + 1000) + le16(0x410) + bytes(2) + le32(0) + le32(0) + le32(1000) + le32(0) + filler(1000))


# ---- MPEG audio: ISO/IEC 11172-3 frames, ID3v2.4 tags, ADTS (ISO/IEC 14496-3), AC-3 (A/52) ---

def mp3_frames(count):
    header = b"\xff\xfb\x90\x00"  # MPEG-1 layer III, 128 kbit/s, 44100 Hz: 417-byte frames
    return b"".join(header + filler(413) for _ in range(count))


fixture("mp3.mp3", "audio/mpeg", mp3_frames(30))
id3_frame = b"TIT2" + b"\x00\x00\x00\x06" + b"\x00\x00" + b"\x03Song"
id3_body = id3_frame + bytes(50)
fixture("mp3_id3.mp3", "audio/mpeg", b"ID3\x04\x00\x00" + bytes([0, 0, 0, len(id3_body)]) + id3_body + mp3_frames(30))


def adts_frames(count, length=100):
    header = bytes([0xff, 0xf1, (1 << 6) | (4 << 2), (2 << 6) | (length >> 11), (length >> 3) & 0xff, ((length & 7) << 5) | 0x1f, 0xfc])
    return b"".join(header + filler(length - 7) for _ in range(count))


fixture("aac.aac", "audio/aac", adts_frames(100))
ac3_frame = b"\x0b\x77" + b"\x00\x00" + bytes([0x08, 0x40]) + filler(250)  # 48 kHz, 64 kbit/s, bsid 8
fixture("ac3.ac3", "audio/ac3", ac3_frame * 40)


# ---- Ogg (RFC 3533) with Vorbis, Opus (RFC 7845) and Theora streams ---------------------------

def ogg_crc(data):
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) & 0xffffffff if crc & 0x80000000 else (crc << 1) & 0xffffffff
    return crc


def ogg_page(packet, flags, serial, sequence):
    lacing = bytes([255] * (len(packet) // 255) + [len(packet) % 255])
    page = b"OggS\x00" + bytes([flags]) + le64(0) + le32(serial) + le32(sequence) + le32(0) + bytes([len(lacing)]) + lacing + packet
    return page[:22] + le32(ogg_crc(page)) + page[26:]


vorbis_id = b"\x01vorbis" + le32(0) + b"\x02" + le32(44100) + le32(0) + le32(128000) + le32(0) + b"\xb8\x01"
fixture("vorbis.ogg", "audio/ogg", ogg_page(vorbis_id, 2, 1, 0) + ogg_page(filler(3000), 0, 1, 1) + ogg_page(filler(6000), 4, 1, 2))
opus_head = b"OpusHead\x01\x02" + le16(312) + le32(48000) + le16(0) + b"\x00"
fixture("opus.opus", "audio/opus", ogg_page(opus_head, 2, 7, 0) + ogg_page(b"OpusTags" + le32(0) + le32(0), 0, 7, 1) + ogg_page(filler(9000), 4, 7, 2))
theora_id = b"\x80theora\x03\x02\x01" + be16(2) + be16(2) + bytes(29)
fixture("theora.ogv", "video/ogg", ogg_page(theora_id, 2, 3, 0) + ogg_page(vorbis_id, 2, 4, 0) + ogg_page(filler(9000), 0, 3, 1))


# ---- EBML (RFC 8794) with Matroska and WebM (RFC 9559) -----------------------------------------

def ebml_size(n):
    return bytes([0x01]) + n.to_bytes(7, "big")  # eight-byte form, valid for any size used here


def el(element_id, payload):
    return element_id + ebml_size(len(payload)) + payload


def ebml_file(doc_type, track_types):
    header = el(b"\x1a\x45\xdf\xa3", el(b"\x42\x86", b"\x01") + el(b"\x42\xf7", b"\x01") + el(b"\x42\xf2", b"\x04")
                + el(b"\x42\xf3", b"\x08") + el(b"\x42\x82", doc_type) + el(b"\x42\x87", b"\x04") + el(b"\x42\x85", b"\x02"))
    info = el(b"\x15\x49\xa9\x66", el(b"\x2a\xd7\xb1", b"\x0f\x42\x40"))
    entries = b"".join(el(b"\xae", el(b"\xd7", bytes([i + 1])) + el(b"\x83", bytes([kind]))
                              + el(b"\x86", b"V_VP9" if kind == 1 else b"A_OPUS")) for i, kind in enumerate(track_types))
    cluster = el(b"\x1f\x43\xb6\x75", el(b"\xe7", b"\x00") + el(b"\xa3", b"\x81\x00\x00\x80" + filler(10000)))
    return header + el(b"\x18\x53\x80\x67", info + el(b"\x16\x54\xae\x6b", entries) + cluster)


fixture("mkv.mkv", "video/matroska", ebml_file(b"matroska", [1, 2]))
fixture("mka.mka", "audio/matroska", ebml_file(b"matroska", [2]))
fixture("webm.webm", "video/webm", ebml_file(b"webm", [1]))


# ---- ASF (WMA, WMV and other ASF files) --------------------------------------------------------

def guid(text):
    a, b, c, d, e = text.split("-")
    return struct.pack("<IHH", int(a, 16), int(b, 16), int(c, 16)) + bytes.fromhex(d + e)


ASF_HEADER = guid("75B22630-668E-11CF-A6D9-00AA0062CE6C")
ASF_FILE_PROPERTIES = guid("8CABDCA1-A947-11CF-8EE4-00C00C205365")
ASF_STREAM_PROPERTIES = guid("B7DC0791-A9B7-11CF-8EE6-00C00C205365")
ASF_AUDIO = guid("F8699E40-5B4D-11CF-A8FD-00805F5C442B")
ASF_VIDEO = guid("BC19EFC0-5B4D-11CF-A8FD-00805F5C442B")
ASF_NO_ERROR_CORRECTION = guid("20FB5700-5B55-11CF-A8FD-00805F5C442B")
ASF_DATA = guid("75B22636-668E-11CF-A6D9-00AA0062CE6C")


def asf_object(kind, payload):
    return kind + le64(24 + len(payload)) + payload


def asf_stream(kind, type_specific, number):
    return asf_object(ASF_STREAM_PROPERTIES, kind + ASF_NO_ERROR_CORRECTION + le64(0) + le32(len(type_specific)) + le32(0)
                      + le16(number) + le32(0) + type_specific)


def asf_video(fourcc):
    bitmap = le32(40) + le32(8) + le32(8) + le16(1) + le16(24) + fourcc + le32(0) * 5
    return le32(8) + le32(8) + b"\x02" + le16(len(bitmap)) + bitmap


asf_audio_wma = le16(0x161) + le16(2) + le32(44100) + le32(16000) + le16(2048) + le16(16) + le16(0)


def asf_file(streams):
    objects = [asf_object(ASF_FILE_PROPERTIES, bytes(80))] + [asf_stream(k, t, i + 1) for i, (k, t) in enumerate(streams)]
    body = b"".join(objects)
    header = ASF_HEADER + le64(30 + len(body)) + le32(len(objects)) + b"\x01\x02" + body
    return header + asf_object(ASF_DATA, bytes(26) + filler(9000))


fixture("wma.wma", "audio/x-ms-wma", asf_file([(ASF_AUDIO, asf_audio_wma)]))
fixture("wmv.wmv", "video/x-ms-wmv", asf_file([(ASF_VIDEO, asf_video(b"WMV3")), (ASF_AUDIO, asf_audio_wma)]))
fixture("asf.asf", "video/x-ms-asf", asf_file([(ASF_VIDEO, asf_video(b"MP43"))]))


# ---- MPEG systems (ISO/IEC 13818-1), FLV, MXF (SMPTE 377) --------------------------------------

ts_packets = b"".join(bytes([0x47, 0x40 if i == 0 else 0x01, 0x00 if i == 0 else 0x00, 0x10 | (i & 15)]) + filler(184) for i in range(60))
fixture("ts.ts", "video/mp2t", ts_packets)
fixture("m2ts.m2ts", "video/mp2t", b"".join(be32(i * 1000) + ts_packets[i * 188:(i + 1) * 188] for i in range(60)))
pack = b"\x00\x00\x01\xba" + bytes([0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xc3, 0xf8])
pes = b"\x00\x00\x01\xe0" + be16(3000) + b"\x80\x00\x00" + filler(2997).replace(b"\x00\x00\x01", b"\x00\x02\x01")
fixture("mpeg_ps.mpg", "video/mpeg", (pack + pes) * 4 + b"\x00\x00\x01\xb9")
fixture("mpeg_video.m2v", "video/mpeg", b"\x00\x00\x01\xb3" + bytes([0x00, 0x80, 0x60, 0x14, 0xff, 0xff, 0xe0, 0x18]) + filler(500))
flv_tag = b"\x09" + (1000).to_bytes(3, "big") + bytes(4) + bytes(3) + filler(1000)
fixture("flv.flv", "video/x-flv", b"FLV\x01\x05" + be32(9) + be32(0) + b"".join(flv_tag + be32(len(flv_tag)) for _ in range(10)))
# Header partition pack: versions, KAG size, this, previous and footer partitions, header and
# index byte counts, index SID, body offset, body SID, operational pattern, essence containers.
partition = (be16(1) + be16(3) + be32(1) + struct.pack(">QQQQQ", 0, 0, 0, 0, 0) + be32(0) + struct.pack(">Q", 0) + be32(1)
             + bytes.fromhex("060e2b34040101010d01020101010900") + be32(0) + be32(16))
fixture("mxf.mxf", "application/mxf", bytes.fromhex("060e2b34020501010d01020101020400") + bytes([0x83]) + len(partition).to_bytes(3, "big")
        + partition + filler(9000))


# ---- Compound files (MS-CFB) with Word, Excel and PowerPoint streams --------------------------

FREESECT, ENDOFCHAIN, FATSECT, NOSTREAM = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF


def cfb_entry(name, kind, child=NOSTREAM, start=0, size=0):
    encoded = (name + "\0").encode("utf-16-le") if name else b""
    return (encoded.ljust(64, b"\0") + le16(len(encoded)) + bytes([kind, 1]) + le32(NOSTREAM) * 2 + le32(child)
            + bytes(16) + le32(0) + le64(0) * 2 + le32(start) + le64(size))


def cfb(stream_name, stream, storages=0):
    """A version-3 file: the header, one FAT sector, the stream, then the directory (the root,
    `storages` empty storages, the stream), four entries to a sector."""
    sector = 512
    stream = stream.ljust(-(-max(len(stream), 4096) // sector) * sector, b"\0")
    data_sectors = len(stream) // sector
    entries = [cfb_entry("Root Entry", 5, child=1 + storages, start=ENDOFCHAIN)]
    entries += [cfb_entry(f"Storage {i}", 1) for i in range(storages)]
    entries += [cfb_entry(stream_name, 2, start=1, size=len(stream))]
    entries += [cfb_entry("", 0)] * (-len(entries) % 4)
    directory = b"".join(entries)
    directory_sectors = len(directory) // sector
    first_directory = 1 + data_sectors  # sector 0 is the FAT
    fat = [FATSECT] + [i + 2 for i in range(data_sectors - 1)] + [ENDOFCHAIN]
    fat += [first_directory + i + 1 for i in range(directory_sectors - 1)] + [ENDOFCHAIN]
    fat_bytes = b"".join(le32(v) for v in fat).ljust(sector, b"\xff")
    header = (b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(16) + le16(0x3e) + le16(3) + le16(0xfffe) + le16(9) + le16(6)
              + bytes(6) + le32(0) + le32(1) + le32(first_directory) + le32(0) + le32(4096) + le32(ENDOFCHAIN) + le32(0)
              + le32(ENDOFCHAIN) + le32(0) + le32(0) + le32(FREESECT) * 108)
    return header + fat_bytes + stream + directory


fixture("doc.doc", "application/msword", cfb("WordDocument", le16(0xa5ec) + le16(0xc1) + filler(8000)))
fixture("doc_second_directory_sector.doc", "application/msword",
        cfb("WordDocument", le16(0xa5ec) + le16(0xc1) + filler(8000), storages=5))
fixture("xls.xls", "application/vnd.ms-excel", cfb("Workbook", le16(0x809) + le16(16) + le16(0x600) + le16(0x10) + filler(8000)))
fixture("ppt.ppt", "application/vnd.ms-powerpoint", cfb("PowerPoint Document", bytes(8) + filler(8000)))
fixture("cfb_other.msg", "application/x-ole-storage", cfb("__properties_version1.0", filler(5000)))


# ---- ZIP (PKWARE APPNOTE) and Office Open XML (ECMA-376 part 2) ---------------------------------

def zip_file(entries):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data, method in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = method
            z.writestr(info, data)
    return out.getvalue()


def ooxml(main_part, content_type):
    types = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             f'<Override PartName="/{main_part}" ContentType="{content_type}"/></Types>')
    rels = '<?xml version="1.0" encoding="UTF-8"?><Relationships/>'
    folder = main_part.split("/")[0]
    return zip_file([("[Content_Types].xml", types, zipfile.ZIP_DEFLATED), ("_rels/.rels", rels, zipfile.ZIP_DEFLATED),
                     (f"{folder}/media/image1.bin", filler(12000), zipfile.ZIP_STORED),
                     (main_part, "<?xml version=\"1.0\"?><document/>", zipfile.ZIP_DEFLATED)])


fixture("docx.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
        ooxml("word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"))
fixture("xlsx.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
        ooxml("xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"))
fixture("pptx.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation",
        ooxml("ppt/presentation.xml", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"))
fixture("zip.zip", "application/zip", zip_file([("notes.txt", "hello", zipfile.ZIP_DEFLATED), ("data.bin", filler(12000), zipfile.ZIP_STORED)]))
fixture("zip_word_without_content_types.zip", "application/zip", zip_file([("word/document.xml", "<document/>", zipfile.ZIP_DEFLATED)]))
fixture("gzip.gz", "application/gzip", gzip.compress(filler(3000), mtime=0))
fixture("7z.7z", "application/x-7z-compressed", b"7z\xbc\xaf\x27\x1c\x00\x04" + le32(0) + le64(100) + le64(20) + le32(0) + filler(120))


# ---- Documents and text ------------------------------------------------------------------------

pdf_objects = b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
fixture("pdf.pdf", "application/pdf", b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n" + pdf_objects + b"stream\n" + filler(9000) + b"\nendstream\n"
        + b"xref\n0 3\ntrailer\n<< /Root 1 0 R /Size 3 >>\nstartxref\n9\n%%EOF\n")
fixture("rtf.rtf", "application/rtf", b"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}\\f0\\fs24 Hello {\\b world}.\\par}\n")
key_body = "\n".join(__import__("base64").b64encode(filler(48)).decode() for _ in range(20))
fixture("pgp_public.asc", "application/pgp-keys",
        f"-----BEGIN PGP PUBLIC KEY BLOCK-----\n\n{key_body}\n=ABCD\n-----END PGP PUBLIC KEY BLOCK-----\n".encode())
fixture("pgp_private.asc", "application/pgp-keys",
        f"\n-----BEGIN PGP PRIVATE KEY BLOCK-----\n\n{key_body}\n=ABCD\n-----END PGP PRIVATE KEY BLOCK-----\n".encode())
fixture("ics.ics", "text/calendar", ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//fixtures//EN\r\nBEGIN:VEVENT\r\n"
                                     "UID:1@example.com\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240102T090000Z\r\n"
                                     "SUMMARY:Réunion\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n").encode())
fixture("svg.svg", "image/svg+xml", ('<?xml version="1.0" encoding="UTF-8"?>\n'
                                     '<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">\n'
                                     '<!-- drawn by hand -->\n<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">'
                                     '<rect width="10" height="10" fill="#000"/></svg>\n').encode())
fixture("svg_bare.svg", "image/svg+xml", b'\xef\xbb\xbf<svg\nxmlns="http://www.w3.org/2000/svg"/>')
# 3-byte characters, so that a 4 KiB head ends inside one.
fixture("text_utf8.txt", "text/plain", ("Prix : 12 € la pièce\n" * 600).encode())
fixture("text_xml.xml", "text/plain", b'<?xml version="1.0"?>\n<note><to>A</to></note>\n')
fixture("binary.bin", "application/octet-stream", b"\x00\x01\x02\x03" + filler(9000))


os.makedirs(OUT, exist_ok=True)
for old in os.listdir(OUT):
    os.remove(os.path.join(OUT, old))
with open(os.path.join(OUT, "expected.tsv"), "w") as manifest:
    for name, mime, data in fixtures:
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
        manifest.write(f"{name}\t{mime}\n")
print(f"wrote {len(fixtures)} fixtures to {OUT}")
