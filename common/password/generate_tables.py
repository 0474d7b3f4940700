#!/usr/bin/python3
"""Writes the constant tables of the password module as C++ sources, at build time.

  generate_tables.py eff-words <wordlist_en_eff.txt> <out.cpp>
  generate_tables.py common-passwords <count> <out.cpp>

eff-words reads the EFF large word list as shipped by Debian's diceware package (lines of
"<dice digits><TAB><word>"). common-passwords takes the first <count> entries of the password
frequency list of Debian's python3-zxcvbn and orders them for the scorer's search: longest
first (in characters), then by descending code points. Run it with Debian's /usr/bin/python3,
which has the zxcvbn module.
"""
import re
import sys


def cpp_literal(text):
    out = []
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if 0x20 <= byte < 0x7F and ch not in '"\\?':
            out.append(ch)
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def write_table(path, header, namespace, function, source, entries):
    lines = [
        "// Generated at build time by common/password/generate_tables.py from",
        "// %s. Do not edit." % source,
        '#include "%s"' % header,
        "",
        "namespace %s {" % namespace,
        "namespace {",
        "",
        "constexpr std::string_view kEntries[] = {",
    ]
    lines += ["    %s," % cpp_literal(e) for e in entries]
    lines += [
        "};",
        "",
        "}  // namespace",
        "",
        "std::span<const std::string_view> %s() { return kEntries; }" % function,
        "",
        "}  // namespace %s" % namespace,
        "",
    ]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def fail(message):
    sys.exit("generate_tables.py: " + message)


def eff_words(source, out):
    words = []
    with open(source, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line:
                continue
            m = re.fullmatch(r"[1-6]{5}\t([a-z-]+)", line)
            if not m:
                fail("%s:%d: not a '<dice digits><TAB><word>' line" % (source, number))
            words.append(m.group(1))
    if len(words) != 7776 or len(set(words)) != len(words):
        fail("%s: expected 7776 distinct words, found %d" % (source, len(words)))
    words.sort(key=lambda w: w.encode("utf-8"))
    write_table(out, "common/password/eff_wordlist.h", "passphrase_generator", "eff_wordlist",
                "the EFF large word list (" + source + ")", words)


def common_passwords(count, out):
    from zxcvbn.frequency_lists import FREQUENCY_LISTS

    entries = FREQUENCY_LISTS["passwords"][:count]
    if len(entries) != count or len(set(entries)) != count:
        fail("expected %d distinct passwords, found %d" % (count, len(set(entries))))
    entries.sort(key=lambda e: (len(e), e), reverse=True)
    write_table(out, "common/password/common_passwords.h", "password_scorer", "common_passwords",
                "the first %d entries of zxcvbn's password frequency list" % count, entries)


def main(argv):
    if len(argv) == 4 and argv[1] == "eff-words":
        eff_words(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "common-passwords":
        common_passwords(int(argv[2]), argv[3])
    else:
        fail("usage: eff-words <list> <out.cpp> | common-passwords <count> <out.cpp>")


if __name__ == "__main__":
    main(sys.argv)
