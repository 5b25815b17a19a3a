#pragma once
// libmdb's header wraps glib and iconv in extern "C"; in C++ those must be
// included first.
#include <glib.h>
#include <iconv.h>
#include <locale.h>

#include <mdbtools.h>
