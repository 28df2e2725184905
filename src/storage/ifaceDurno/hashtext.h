// The text forms of a stored file's content hash, as the server, the plug-ins and the
// transfer tables write it: 64 hexadecimal digits.
//
//     tcrypt::Hash h = hashFromText(Vimu::String("6C1F...")); // 64 digits, either case
//     Vimu::String key = hashText(h);                       // upper case, the tables' key
//
// Texts from outside (server rows, plug-ins) reach hashFromText: it reads nothing but
// the 64-digit form and never returns a partial hash.
#pragma once

#include <vimu/binbase.h>
#include <vimu/string.h>
#include <vimu/tcrypt.h>

// The 64-digit form. Any other length raises 6005: "sting data in ... has bad length"
// for a length that is no whole number of hexadecimal pairs or Base64 groups, else
// "Invalid hash string" followed by the text (the 44-character Base64 form included).
tcrypt::Hash hashFromText(const Vimu::String& text);
// The hash of the text in another text form; the errors of hashFromText.
Vimu::String convertHashText(const Vimu::String& text, Vimu::BinBase base);
// The transfer tables' key of a hash: 64 hexadecimal digits.
Vimu::String hashText(const tcrypt::Hash& hash);
// The content hash of a regular file as the storage names it, read in 131072-byte chunks
// and never through a symbolic link at its name; the system error when it cannot be read.
tcrypt::Hash contentHashOfFile(const Vimu::String& path);
// The template with its lowest-numbered %N replaced by the value.
Vimu::String formatArg(const Vimu::String& pattern, const Vimu::String& value);
