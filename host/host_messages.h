// The host side of the module's numbered messages. The module sends a message as the text
// "number,values" of an error record; the texts of the numbers are in message files beside
// the host program, one per name the module reports as "msgFile" (lines "number kind text",
// kind E error, W warning, I information). This turns a record into a line of text and tells
// which messages are errors.
#pragma once

#include <map>
#include <string>

namespace host {

enum class message_kind : char { error = 'E', warning = 'W', information = 'I' };

struct message_entry {
    message_kind kind;
    std::string text;
};

class message_table {
public:
    // Reads a message file; false, with the table left empty, when it cannot be read.
    bool load(const std::string& path);
    [[nodiscard]] const message_entry* find(long number) const;
    [[nodiscard]] bool empty() const { return entries_.empty(); }

private:
    std::map<long, message_entry> entries_;
};

// "number,values" or "number": the number and the values after the first comma. False when
// the text does not begin with a number.
bool message_split(const std::string& record_text, long* number, std::string* values);

// The message text with its placeholders ("%d", "%s", "%3.5f" ...) filled from the values in
// their order (the last placeholder takes the rest of the values, commas and all), each "\n"
// of the text as a blank, and values that no placeholder took, unless they are only "0",
// appended in parentheses.
std::string message_format(const std::string& text, const std::string& values);

// The file name part of a reported message file name ("dir\\cvrmattl.loc" gives
// "cvrmattl.loc").
std::string message_file_base(const std::string& name);

}  // namespace host
