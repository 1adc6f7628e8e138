// tests/shell.h - a word for a shell command line that std::system runs.
//
// shell_quoted(text) is text in single quotes, each single quote inside it
// written as '\'' : the shell reads it back as exactly text, whatever it
// holds (spaces, $, quotes). Paths of the build and source folders go
// through it, since a checkout may sit in a folder whose name has a space.
#pragma once

#include <string>
#include <string_view>

inline std::string shell_quoted(std::string_view text) {
    std::string word = "'";
    for (const char c : text) {
        if (c == '\'') word += "'\\''";
        else word += c;
    }
    return word + "'";
}
