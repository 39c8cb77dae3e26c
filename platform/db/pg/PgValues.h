#pragma once
// How PostgreSQL's column types and text-format values become the program's field types and
// row values, so that a result reads the same whichever engine made it.
#include "db/DB.h"

using PgOid = unsigned int;

// Integer types → ftInteger, float4/float8 → ftFloat, numeric → ftNumeric, the character
// types → ftString, anything else ftUnknown.
TFieldType PgFieldType(PgOid type);

// One value in text format (never NULL: the caller gives an invalid QVariant for that):
// integers as qint64, reals as double, bytea as QByteArray, text as QString. A numeric keeps
// what NUMERIC affinity keeps: an integer when it has no fraction and fits, a double when
// a double holds all its digits, otherwise its exact text; a boolean is 1 or 0.
QVariant PgValue(PgOid type, const char* text, int length);
