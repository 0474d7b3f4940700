#!/usr/bin/python3
"""Writes the username word lists as a C++ source, at build time, from WordNet 3.0 as installed
by Debian's wordnet-base package.

  generate_word_lists.py <wordnet dir> <out.cpp>

Adjectives and nouns: the lemmas of data.adj and data.noun that match ^[a-z][a-z']{2,9}$ once
syntactic markers such as "(a)" are removed (case is kept, so proper names drop out), distinct,
in ascending byte order.

Verbs: for each one-word lemma of data.verb (letters only, case kept) one "-ing" and one "-ed"
form. A form listed in verb.exc for the lemma is used where there is one; otherwise rules make
it (ie -> ying; a final e is dropped before -ing unless the word ends in ee, oe or ye; a final e
takes +d for -ed; consonant + y -> ied; else +ing or +ed). A lemma whose verb.exc forms include
a past that does not end in "ed" (ran, made) gets no "-ed" form. Forms of 3 to 10 characters are
kept: every "-ing" form first, then every "-ed" form, each run distinct and in ascending byte
order.

Lemmas that have a sense in WordNet's usage domains "ethnic slur", "disparagement" or
"obscenity" (in any part of speech) are left out of all three lists.
"""
import os
import re
import sys

DOMAINS = {"ethnic_slur", "disparagement", "obscenity"}
MARKER = re.compile(r"\((a|p|ip)\)$")
WORD = re.compile(r"[a-z][a-z']{2,9}")
VERB_LEMMA = re.compile(r"[A-Za-z]+")


def fail(message):
    sys.exit("generate_word_lists.py: " + message)


def read_synsets(path):
    """Yields (offset, words, pointers) per synset; pointers are (symbol, offset, pos, source,
    target) with source/target word numbers (0 for the whole synset)."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("  "):  # licence header
                continue
            fields = line.split(" | ")[0].split()
            offset = fields[0]
            count = int(fields[3], 16)
            words = [MARKER.sub("", fields[4 + 2 * i]) for i in range(count)]
            k = 4 + 2 * count
            pointers = []
            for i in range(int(fields[k])):
                symbol, target, pos, st = fields[k + 1 + 4 * i: k + 5 + 4 * i]
                pointers.append((symbol, target, pos, int(st[:2], 16), int(st[2:], 16)))
            yield offset, words, pointers


def byte_order(words):
    return sorted(set(words), key=lambda w: w.encode("utf-8"))


def main(wordnet, out):
    synsets = {}
    for pos in ("noun", "verb", "adj", "adv"):
        path = os.path.join(wordnet, "data." + pos)
        synsets[pos] = list(read_synsets(path))

    # The usage-domain synsets are nouns; a member points at its domain with ";u" and the
    # domain at its members with "-u". Either side may name one word (source/target number).
    domain_offsets = {off for off, words, _ in synsets["noun"] if DOMAINS & set(words)}
    pos_of = {"n": "noun", "v": "verb", "a": "adj", "s": "adj", "r": "adv"}
    by_offset = {(pos, off): words for pos in synsets for off, words, _ in synsets[pos]}
    flagged = set()
    for pos in synsets:
        for off, words, pointers in synsets[pos]:
            for symbol, target, tpos, source, tword in pointers:
                if symbol == ";u" and target in domain_offsets and tpos == "n":
                    flagged.update(words if source == 0 else [words[source - 1]])
                if symbol == "-u" and off in domain_offsets:
                    members = by_offset[(pos_of[tpos], target)]
                    flagged.update(members if tword == 0 else [members[tword - 1]])
    if not flagged:
        fail("no lemma found in the usage domains; is this WordNet 3.0?")

    def lemmas(pos):
        return [w for _, words, _ in synsets[pos] for w in words]

    adjectives = byte_order(w for w in lemmas("adj") if WORD.fullmatch(w) and w not in flagged)
    nouns = byte_order(w for w in lemmas("noun") if WORD.fullmatch(w) and w not in flagged)

    exceptions = {}
    with open(os.path.join(wordnet, "verb.exc"), encoding="utf-8") as f:
        for line in f:
            form, *bases = line.split()
            for base in bases:
                exceptions.setdefault(base, []).append(form)

    ing, ed = [], []
    for verb in set(lemmas("verb")):
        if not VERB_LEMMA.fullmatch(verb) or verb in flagged:
            continue
        forms = sorted(exceptions.get(verb, []), key=lambda w: w.encode("utf-8"))
        listed_ing = [f for f in forms if f.endswith("ing")]
        listed_past = [f for f in forms if not f.endswith("ing")]
        listed_ed = [f for f in listed_past if f.endswith("ed")]

        if listed_ing:
            ing_form = listed_ing[0]
        elif verb.endswith("ie"):
            ing_form = verb[:-2] + "ying"
        elif verb.endswith("e") and not verb.endswith(("ee", "oe", "ye")):
            ing_form = verb[:-1] + "ing"
        else:
            ing_form = verb + "ing"

        if listed_ed:
            ed_form = listed_ed[0]
        elif listed_past:
            ed_form = None
        elif verb.endswith("e"):
            ed_form = verb + "d"
        elif len(verb) >= 2 and verb.endswith("y") and verb[-2].lower() not in "aeiou":
            ed_form = verb[:-1] + "ied"
        else:
            ed_form = verb + "ed"

        if 3 <= len(ing_form) <= 10:
            ing.append(ing_form)
        if ed_form and 3 <= len(ed_form) <= 10:
            ed.append(ed_form)
    verbs = byte_order(ing) + byte_order(ed)

    for name, words in (("adjectives", adjectives), ("nouns", nouns), ("verbs", verbs)):
        if len(words) < 1000:
            fail("only %d %s; is this WordNet 3.0?" % (len(words), name))

    lines = [
        "// Generated at build time by common/username/generate_word_lists.py from WordNet 3.0",
        "// (%s). Do not edit." % wordnet,
        '#include "common/username/word_lists.h"',
        "",
        "namespace username {",
        "namespace {",
        "",
        "// Literals with their length: clang's constant evaluator would otherwise count every",
        "// character of the 100,000 words against its step limit.",
        "using namespace std::string_view_literals;",
        "",
    ]
    for name, words in (("kAdjectives", adjectives), ("kNouns", nouns), ("kVerbs", verbs)):
        lines.append("constexpr std::string_view %s[] = {" % name)
        lines += ['    "%s"sv,' % w for w in words]
        lines += ["};", ""]
    lines += [
        "}  // namespace",
        "",
        "std::span<const std::string_view> adjectives() { return kAdjectives; }",
        "std::span<const std::string_view> nouns() { return kNouns; }",
        "std::span<const std::string_view> verbs() { return kVerbs; }",
        "",
        "}  // namespace username",
        "",
    ]
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        fail("usage: generate_word_lists.py <wordnet dir> <out.cpp>")
    main(sys.argv[1], sys.argv[2])
