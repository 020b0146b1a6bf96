#include "survey/data_collector.hpp"

#include <stdexcept>

#include "survey/reader_endings.hpp"
#include "text/free_form.hpp"

namespace quavlet {

namespace {

// The most values a datum line gives: four positions, the value and the
// standard deviation.
constexpr std::size_t most_values = 6;

}  // namespace

data_collector::data_collector(survey_data& s, const observation_file& file, datum_layout layout)
    : s_(s),
      file_(file),
      layout_(layout),
      index_(s.positions, s.loc_xz, file.seed),
      position_count_(layout.electrodes.size() * (s.loc_xz ? 2 : 1)),
      with_z_(s.loc_xz) {
    if (position_count_ + 2 > most_values) {
        throw std::invalid_argument("data_collector: more positions than a datum line holds");
    }
}

void data_collector::take(const data_line& line) {
    std::array<double, most_values> values{};
    const std::size_t wanted = position_count_ + 2;
    const std::size_t read = read_leading_reals(line.text, std::span(values).first(wanted));
    if (read < position_count_) {
        stop_line_error(layout_.read_error, line.shown(), file_.name);
    }
    if (count_ == 0) {
        no_sd_ = read < wanted;
    }
    value_failure failure = value_failure::none;
    if (read < wanted - (no_sd_ ? 1 : 0)) {
        failure = value_failure::unreadable;
    } else if (!no_sd_ && !(values[wanted - 1] > 0.0)) {
        failure = value_failure::sd_not_positive;
    }
    if (failure != value_failure::none && value_failure_ == value_failure::none) {
        value_failure_ = failure;
        failed_line_ = line.shown();
    }
    ++count_;
    if (count_ <= max_data && storing()) {
        store(std::span(values).first(position_count_ + 1));
    }
}

bool data_collector::number_electrode(double x, double z, electrode_id& id) {
    return stored(storage_failure::electrodes, [&] { id = index_.number(x, z); });
}

void data_collector::store(std::span<const double> values) {
    const std::size_t step = with_z_ ? 2 : 1;
    std::array<electrode_id, 4> ids{};
    for (std::size_t e = 0; e < layout_.electrodes.size(); ++e) {
        const double z = with_z_ ? values[e * step + 1] : 0.0;
        if (!number_electrode(values[e * step], z, ids[e])) {
            return;
        }
    }
    const bool numbered = stored(storage_failure::electrodes, [&] {
        for (std::size_t e = 0; e < layout_.electrodes.size(); ++e) {
            layout_.electrodes[e]->push_back(ids[e]);
        }
    });
    if (numbered) {
        stored(storage_failure::values, [&] { s_.dobs.push_back(values[position_count_]); });
    }
}

void data_collector::finish() const {
    if (count_ > max_data || storage_failure_ == storage_failure::electrodes) {
        stop_out_of_memory_message();
    }
    if (storage_failure_ == storage_failure::values) {
        stop_no_storage("the values", file_.name);
    }
    if (value_failure_ == value_failure::unreadable) {
        stop_line_error(layout_.read_error, failed_line_, file_.name);
    }
    if (value_failure_ == value_failure::sd_not_positive) {
        stop_sd_error(failed_line_, file_.name);
    }
}

}  // namespace quavlet
