// The calling convention and export marking of every function that crosses a
// library boundary: the driver's exports, the host's imports, the stand-ins.
// Every header here compiles as C (C99) and as C++: what only C++ has
// stands inside `#ifdef __cplusplus`, and the macros below give the rest
// its form in each.
#pragma once

#include <stdint.h>

// A constant: constexpr in C++; in C an enumerator (an int, whatever the
// type, so that it is a constant expression there too); text a static
// const pointer.
#ifdef __cplusplus
#define KAV_INT_CONSTANT(name, value) constexpr int name = (value)
#define KAV_CONSTANT(type, name, value) constexpr type name = (value)
#define KAV_TEXT_CONSTANT(name, text) constexpr const char *name = text
#else
#define KAV_INT_CONSTANT(name, value) enum { name = (value) }
#define KAV_CONSTANT(type, name, value) enum { name = (value) }
#define KAV_TEXT_CONSTANT(name, text) static const char *const name = text
#endif
// An enumeration of a fixed underlying type in C++; C99 has none, and
// every enumerator here fits an int.
#ifdef __cplusplus
#define KAV_ENUM(name, type) enum name : type
#else
#define KAV_ENUM(name, type) enum name
#endif
// A member's initial value, which C structs do not have.
#ifdef __cplusplus
#define KAV_INIT(value) = value
#else
#define KAV_INIT(value)
#endif
// C linkage for the declarations between them.
#ifdef __cplusplus
#define KAV_EXTERN_C_BEGIN extern "C" {
#define KAV_EXTERN_C_END }
#else
#define KAV_EXTERN_C_BEGIN
#define KAV_EXTERN_C_END
#endif

// Every export and every host import uses the standard Windows convention on
// 32-bit Windows; elsewhere the platform's C convention.
#if defined(_WIN32) && !defined(_WIN64)
#define KAV_CALL __stdcall
#else
#define KAV_CALL
#endif

#if defined(_WIN32)
#define KAV_EXPORT
#else
#define KAV_EXPORT __attribute__((visibility("default")))
#endif

// The records the interface hands out by address, named once here for
// every header (C99 takes a typedef only once).
typedef struct GifDocument GifDocument;
typedef struct GifPage GifPage;
typedef struct TagList TagList;
typedef struct Tag Tag;
typedef struct IoFunctionTable IoFunctionTable;

// Results that carry an address (a TagList) are 32 bits wide on the 32-bit
// target; on 64-bit Linux they widen to a pointer so nothing is truncated.
typedef intptr_t KavAddrResult;
