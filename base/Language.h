// The interface languages, by name only: the runner and the windows choose
// one without taking in the language packs (lang/Obj_TransLang.h holds each
// language's pack name and font).
#pragma once

#include <cstdint>

// Unscoped so that every unit can write Lang_EN; one byte, ordinals 0 to 9.
enum TLanguage : uint8_t { Lang_CH, Lang_EN, Lang_HK, Lang_GE, Lang_JA, Lang_FR, Lang_TU, Lang_RU, Lang_SP, Lang_KO };

constexpr int LanguageCount = 10;
