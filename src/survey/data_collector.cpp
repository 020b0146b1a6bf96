/*
 * Turns the datum lines of a file into electrode ids and observed values, and decides which faults
 * end the run at once and which wait. A line whose positions cannot be read stops the run inside
 * take(), while a bad value, a bad standard deviation or a lack of storage is remembered and
 * reading goes on. finish() must therefore follow the last datum, since it is what turns a
 * remembered failure into a stop. The first datum sets whether the file has standard deviations,
 * and later lines are judged by that.
 */
#include "survey/data_collector.hpp"

#include <charconv>
#include <stdexcept>
#include <string>

#include "survey/reader_endings.hpp"
#include "text/field_failure.hpp"
#include "text/free_form.hpp"
#include "text/in_quotes.hpp"

namespace quavlet {

namespace {

// The most values a datum line gives: four positions, the value and the
// standard deviation.
constexpr std::size_t most_values = 6;

// The values of a datum line as real targets of the free-form reading, for
// what the messages say of them.
struct real_targets {
    // The targets hold the addresses of these values, so an object has to stay where it was built.
    std::array<double, most_values> values{};
    std::array<free_form_target, most_values> targets;

    real_targets() {
        for (std::size_t k = 0; k < most_values; ++k) {
            targets[k] = &values[k];
        }
    }
    real_targets(const real_targets&) = delete;  // the targets point into it
    real_targets& operator=(const real_targets&) = delete;

    std::span<const free_form_target> first(std::size_t count) {
        return std::span(targets).first(count);
    }
};

}  // namespace

data_collector::data_collector(survey_data& s, const observation_file& file, datum_layout layout)
    : s_(s),
      file_(file),
      layout_(layout),
      index_(s.positions, s.loc_xz, file.seed),
      position_count_(layout.electrodes.size() * (s.loc_xz ? 2 : 1)),
      with_z_(s.loc_xz) {
    // The two added are the value and the sd. Four electrodes with x only, or two with x and z,
    // make 4 + 2 = 6 and just fit; four with z would make 10 and overrun the fixed arrays in
    // take().
    if (position_count_ + 2 > most_values) {
        throw std::invalid_argument("data_collector: more positions than a datum line holds");
    }
}

// Returns true just for the line whose failure is kept as the first one, so that the caller can
// add its own explanation to it. Later failures are counted as data but not kept.
bool data_collector::take(const data_line& line) {
    std::array<double, most_values> values{};
    const std::size_t wanted = position_count_ + 2;
    const std::size_t read = read_leading_reals(line.text, std::span(values).first(wanted));
    if (read < position_count_) {
        // The sd is among the fields looked for only once an earlier datum has shown that the file
        // has them.
        const std::size_t fields = position_count_ + (count_ > 0 && !no_sd_ ? 2 : 1);
        stop_line_error(layout_.read_error, line.shown(), file_.name,
                        located(line.number, why_unread(line, fields)));
    }
    if (count_ == 0) {
        // With two x positions, wanted is 4: a first line of 3 values means a file without sd, and
        // each line then needs 4 - 1 = 3. A first line that lacks its value too also sets this,
        // and fails the check below.
        no_sd_ = read < wanted;
        first_line_ = line.number;
    } else if (no_sd_ && read == wanted && ignored_sd_line_ == 0) {
        ignored_sd_line_ = line.number;
    }
    value_failure failure = value_failure::none;
    if (read < wanted - (no_sd_ ? 1 : 0)) {
        failure = value_failure::unreadable;
    } else if (!no_sd_ && !(values[wanted - 1] > 0.0)) {
        // Written as a negated comparison so that NaN is refused along with zero and negatives.
        failure = value_failure::sd_not_positive;
    }
    const bool held = failure != value_failure::none && value_failure_ == value_failure::none;
    if (held) {
        value_failure_ = failure;
        failed_line_ = line.shown();
        failed_number_ = line.number;
        if (failure == value_failure::unreadable) {
            failed_why_ = why_unread(line, wanted - (no_sd_ ? 1 : 0));
        } else {
            failed_why_ = why_sd_refused(line, values[wanted - 1]);
        }
    }
    ++count_;
    // Counting goes on past max_data while storing stops, which lets finish() see that there were
    // too many.
    if (count_ <= max_data && storing()) {
        store(std::span(values).first(position_count_ + 1));
    }
    return held;
}

bool data_collector::number_electrode(double x, double z, electrode_id& id) {
    return stored(storage_failure::electrodes, [&] { id = index_.number(x, z); });
}

// Takes the positions and the value, without the sd. For two electrodes with z the values are x,
// z, x, z, value: electrode 1 reads entries 2 and 3, and the value is entry 4.
void data_collector::store(std::span<const double> values) {
    const std::size_t step = with_z_ ? 2 : 1;
    std::array<electrode_id, 4> ids{};
    for (std::size_t e = 0; e < layout_.electrodes.size(); ++e) {
        const double z = with_z_ ? values[e * step + 1] : 0.0;
        if (!number_electrode(values[e * step], z, ids[e])) {
            return;
        }
    }
    // The ids go in before the value, so no value is stored for a datum whose ids were not. A push
    // that fails midway can leave the id arrays unequal in length, which is why finish() has to
    // stop the run.
    const bool numbered = stored(storage_failure::electrodes, [&] {
        for (std::size_t e = 0; e < layout_.electrodes.size(); ++e) {
            layout_.electrodes[e]->push_back(ids[e]);
        }
    });
    if (numbered) {
        stored(storage_failure::values, [&] { s_.dobs.push_back(values[position_count_]); });
    }
}

// The order is the precedence of the messages: too many data, then storage, then the first bad
// line, even when that line came earlier in the file.
void data_collector::finish() const {
    if (count_ > max_data) {
        stop_out_of_memory_message("more than " + std::to_string(max_data) + " data", file_.name);
    }
    if (storage_failure_ == storage_failure::electrodes) {
        stop_out_of_memory_message("the electrodes", file_.name);
    }
    if (storage_failure_ == storage_failure::values) {
        stop_no_storage("the values", file_.name);
    }
    if (value_failure_ == value_failure::unreadable) {
        stop_line_error(layout_.read_error, failed_line_, file_.name,
                        located(failed_number_, failed_why_));
    }
    if (value_failure_ == value_failure::sd_not_positive) {
        stop_sd_error(failed_line_, file_.name, located(failed_number_, failed_why_));
    }
}

std::string data_collector::located(std::int64_t line, std::string_view what) const {
    std::string said(what);
    said += note_;
    // Qualified because the member of the same name hides the free function.
    return quavlet::located(file_.name, line, said);
}

std::vector<std::string> data_collector::notes() const {
    std::vector<std::string> said;
    if (ignored_sd_line_ != 0) {
        said.push_back(located_note(file_.name, ignored_sd_line_,
                                    "the sd on this line is ignored, as is every sd in the file: "
                                    "the first datum, on line " +
                                        std::to_string(first_line_) + ", has none"));
    }
    return said;
}

std::string data_collector::why_sd_refused(const data_line& line, double sd) const {
    const std::size_t field = position_count_ + 1;
    real_targets line_values;
    // Falls back to a plain name when the layout names fewer fields than a datum line can hold.
    std::string why(field < layout_.field_names.size() ? layout_.field_names[field] : "sd");
    why += ": ";
    const std::string_view written = field_text(line.text, line_values.first(field + 1), field);
    if (!written.empty()) {
        why += in_quotes(written);
    } else {  // given by a repetition: its value
        std::array<char, 32> text{};
        // The shortest form of a double takes at most 24 characters, so 32 are enough and the
        // error code needs no check.
        why.append(text.data(), std::to_chars(text.data(), text.data() + text.size(), sd).ptr);
    }
    why += ", expected a number above zero";
    return why;
}

std::string data_collector::why_unread(const data_line& line, std::size_t fields) const {
    real_targets line_values;
    const field_failure f = find_field_failure(line.text, line_values.first(fields));
    std::string why = describe(f, line.text, layout_.field_names);
    // Field indexes start at 0, so this one is the sd. The first datum is left out, as it would be
    // compared with itself.
    if (f.field == position_count_ + 1 && first_line_ != line.number) {
        why +=
            "; line " + std::to_string(first_line_) + " has an sd column, so every line needs one";
    }
    if (line.is_ip_type()) {
        why += layout_.ip_type_note;
    }
    if (line.cut()) {
        why += cut_note;
    }
    return why;
}

}  // namespace quavlet
