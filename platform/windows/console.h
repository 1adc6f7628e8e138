// platform/windows/console.h - the command line and messages of a program
// without a console of its own.
//
// bbs-intro.exe and bbs-intro.scr are Windows (GUI) programs: started from
// Explorer they have no console, started from a console they are not
// attached to it. arguments() gives the command line as Windows holds it
// (UTF-16), in UTF-8. say() puts a text where the user sees it: on standard
// output or standard error where they lead somewhere (a console, a pipe, a
// file), else on the console of the program that started this one, else in
// a message box.
#pragma once

#include <string>
#include <vector>

namespace win {

// argv[0], argv[1], ... in UTF-8.
std::vector<std::string> arguments();

// UTF-8 to UTF-16 and back; characters that are not valid become U+FFFD.
std::wstring wide(const std::string& text);
std::string narrow(const std::wstring& text);

enum class Stream { output, error };

// Shows `text` (UTF-8, lines ending in '\n'); false when it could not be
// written where it went. A message box is titled "bbs-intro", with an error
// icon for Stream::error.
bool say(Stream stream, const std::string& text);

}  // namespace win
