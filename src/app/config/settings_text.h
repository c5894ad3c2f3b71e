#pragma once

// settings.txt: product settings as "key = value" lines, read back with
// refusals reported, files from before defaults version 3 migrated, lines
// equal to the defaults left out, and the file loaded and saved whole.

#include <filesystem>
#include <istream>
#include <string>
#include <string_view>

#include "app/config/product_settings.h"

namespace router::app {

std::string ProductSettingsText(const ProductSettings& settings);

// Applies the lines over the record's current values; keys the text does not
// name keep their members. Refused lines are added to the report.
void ReadSettingsLines(std::istream& in, ProductSettings& settings, SettingsLoadReport& report);
SettingsLoadReport ReadProductSettingsText(std::string_view text, ProductSettings& settings);

SettingsLoadReport LoadProductSettings(const std::filesystem::path& path, ProductSettings& settings);
// The text without the lines whose value equals the key's value in
// `defaults` (comments, the empty line and defaults_version always stay).
std::string WithoutDefaults(std::string_view text, std::string_view defaults);
// Whole or nothing: written under path + ".writing", then moved into place.
bool SaveProductSettings(const std::filesystem::path& path, const ProductSettings& settings,
                         std::string_view defaults);

}  // namespace router::app
