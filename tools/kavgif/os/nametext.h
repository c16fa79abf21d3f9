// Names as the tool holds them and hands them on. Every name the tool has
// is narrow text: on POSIX the bytes as given, since a name is bytes there;
// on Windows UTF-8 made from the UTF-16 command line (with the 3-byte form
// of an unpaired surrogate, which Windows names may hold), so that every
// name the system can hold survives the trip and none depends on the ANSI
// code page. nametext_posix.cpp and nametext_win32.cpp.
#pragma once

#include <cstdio>
#include <string>

// A name the user gave as the driver is given it (TagFileName marked Unicode,
// which its wide I/O tables receive exactly) and as its files read it: the
// UTF-16 of the tool's narrow text (above), on POSIX a byte that is no
// UTF-8 as the platform layer's escape of it, NUL not added. Empty when it
// cannot be read so.
std::u16string WideName(const std::string &name);

// The tool's narrow text of a UTF-16 name: the inverse of WideName.
std::string NarrowName(const std::u16string &name);

// Opens a named file with the C library (fopen's modes), by its wide name
// where the system takes one; null with errno set.
FILE *OpenNamedFile(const char *name, const char *mode);

// The names of the program's own files, as the tool's narrow text: the
// folder of the running program with a trailing separator (empty when the
// system cannot tell), a library loaded by its path (null on failure), the
// path of a loaded library (empty when the system cannot tell), and an
// environment variable's value (false when it is not set).
std::string ProgramFolderName();
void *LoadLibraryNamed(const std::string &path);
std::string LibraryPathName(void *library);
bool EnvironmentValue(const char *variable, std::string &value);
