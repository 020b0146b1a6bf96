// Text records and fields: fixed-length buffers, field rendering, record
// writing, line reading and the free-form reading of numbers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quavlet {

inline constexpr std::size_t path_length = 200;
inline constexpr std::size_t argument_length = 60;
inline constexpr std::size_t line_length = 500;

// ---- fixed-length buffers ---------------------------------------------------

// Stores the first min(n, size) characters of text and pads with blanks.
void copy_fixed(std::span<char> buffer, std::string_view text);

// Length without trailing blanks (only 0x20 is trimmed).
std::size_t trimmed_length(std::string_view buffer);

// The buffer without its trailing blanks.
std::string_view trimmed(std::string_view buffer);

// Equal over the shorter length, and only blanks in the rest of the longer.
bool blank_padded_equal(std::string_view a, std::string_view b);

// ---- field rendering ----------------------------------------------------------

// Writes exactly w characters: real(w,d). Requires 0 <= d <= 17.
void render_real(char* out, double value, int w, int d);
std::string render_real(double value, int w, int d);

// Writes exactly w characters: int(w).
void render_int(char* out, std::int64_t value, int w);
std::string render_int(std::int64_t value, int w);

// text(w): right-aligned in w columns, or the first w characters.
std::string render_text(std::string_view text, int w);

// ---- records ------------------------------------------------------------------

enum class item_kind { real, integer, text, text_w, literal, record_break };

struct layout_item {
    item_kind kind;
    int w = 0;
    int d = 0;
    std::string_view literal{};
};

namespace layout {
constexpr layout_item real(int w, int d) {
    return {item_kind::real, w, d, {}};
}
constexpr layout_item integer(int w) {
    return {item_kind::integer, w, 0, {}};
}
constexpr layout_item text() {
    return {item_kind::text, 0, 0, {}};
}
constexpr layout_item text(int w) {
    return {item_kind::text_w, w, 0, {}};
}
constexpr layout_item literal(std::string_view s) {
    return {item_kind::literal, 0, 0, s};
}
constexpr layout_item record_break() {
    return {item_kind::record_break, 0, 0, {}};
}
}  // namespace layout

using field_value = std::variant<double, std::int64_t, std::string_view>;

// Builds the records of one layout and returns them, each ended by CR LF.
std::string format_records(std::span<const layout_item> items, std::span<const field_value> values);

// Writes the records of one layout to a channel. A failed write to a channel
// ends the run with the fatal report naming channel_name.
void write_record(std::FILE* channel, std::span<const layout_item> items,
                  std::span<const field_value> values,
                  std::string_view channel_name = "standard output");

// One blank, the text, CR LF on standard output.
void write_free_form_line(std::string_view text);

// Writes raw bytes to a channel; a failure ends the run with the fatal report.
void write_bytes(std::FILE* channel, std::string_view bytes, std::string_view channel_name);

// ---- reading --------------------------------------------------------------------

// A sequential input file read through its own buffer.
struct input_file {
    int fd = -1;
    char* buffer = nullptr;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool at_eof = false;
    ~input_file();
};

// 0 on success; otherwise the errno of the failure. A directory cannot be
// opened (EISDIR).
int open_input(input_file& file, const std::string& path);
// 0 on success; otherwise the errno.
int rewind_input(input_file& file);
void close_input(input_file& file);

// Reads the next record into buffer by the filling rule: cut or padded with
// blanks; the rest of a longer line is skipped. LF or CR LF end a record; a
// last line without LF is a record. Returns 0, -1 at end of file (no record
// left), or a positive errno when the file cannot be read. When stored is not
// null it receives the number of characters taken from the line (<= size).
// A caller that knows the buffer already holds blanks from position
// blank_from on (the stored count of its previous read into the same buffer)
// passes it, and only the positions before it are padded.
int read_line(input_file& file, std::span<char> buffer, std::size_t* stored = nullptr,
              std::size_t blank_from = SIZE_MAX);

// ---- free-form reading ------------------------------------------------------------

using free_form_target = std::variant<double*, std::int32_t*>;

struct free_form_result {
    int status;  // 0 success, -1 text ran out, positive: malformed value
    int served;  // targets that received a value
};

free_form_result read_free_form(std::string_view text, std::span<const free_form_target> targets);

// A read that gave every target a value: status 0 and nothing left unserved.
inline bool read_all(std::string_view text, std::span<const free_form_target> targets) {
    const free_form_result r = read_free_form(text, targets);
    return r.status == 0 && r.served == static_cast<int>(targets.size());
}

}  // namespace quavlet
