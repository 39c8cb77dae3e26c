#pragma once
// Turns fuzzer bytes into statement text the way text reaches the program: as UTF-8, with
// invalid sequences replaced, NUL characters included.
#include "sql/SqlText.h"
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline QString FuzzText(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A broken promise of the code under test: report it and stop, so the fuzzer keeps the input.
inline void FuzzCheck(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// A source map follows its text in order, ends at the source's end, and leads each character
// to one that is the same or, where quotes may change, a quote it stands for.
inline void FuzzCheckMap(const QString& sql, const QString& out, const SqlText::SourceMap& map, bool quotesMayChange)
{
    FuzzCheck(map.Sources.size() == out.size() + 1 && map.Sources.last() == sql.size(), "the map does not cover the text");
    for (qsizetype k = 0; k < out.size(); ++k) {
        const qsizetype from = map.Sources[k];
        FuzzCheck(from >= 0 && from < sql.size() && from <= map.Sources[k + 1], "the map leaves the text or goes back");
        const bool quote = quotesMayChange && out[k] == u'\'' && (sql[from] == u'"' || sql[from] == u'\'');
        FuzzCheck(out[k] == sql[from] || quote, "a character led to another one");
    }
}
