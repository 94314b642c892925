#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

#include <string>

namespace {

const FcChar8* kJapanese = reinterpret_cast<const FcChar8*>("ja");

// The listing matches on language coverage; each font is checked again so
// that only a font really covering Japanese counts.
int Any_Japanese(FcConfig* config) {
  FcPattern* pattern = FcPatternCreate();
  FcLangSet* wanted = FcLangSetCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_LANG, static_cast<char*>(nullptr));
  int found = 0;
  if (pattern && wanted && objects && FcLangSetAdd(wanted, kJapanese) &&
      FcPatternAddLangSet(pattern, FC_LANG, wanted)) {
    if (FcFontSet* set = FcFontList(config, pattern, objects)) {
      for (int i = 0; i < set->nfont && !found; ++i) {
        FcLangSet* langs = nullptr;
        if (FcPatternGetLangSet(set->fonts[i], FC_LANG, 0, &langs) == FcResultMatch && langs &&
            FcLangSetHasLang(langs, kJapanese) == FcLangEqual)
          found = 1;
      }
      FcFontSetDestroy(set);
    }
  }
  if (objects) FcObjectSetDestroy(objects);
  if (wanted) FcLangSetDestroy(wanted);  // the pattern holds its own copy
  if (pattern) FcPatternDestroy(pattern);
  return found;
}

// The family of the first font matching family that covers Japanese; with
// no family given, the first that also says it is monospaced (dual width
// counts: half-width Latin, full-width kana). Many CJK monospace fonts say
// nothing about their spacing, hence the named families. Empty when none.
std::string Japanese_Mono_Family(FcConfig* config, const char* family) {
  std::string found;
  FcPattern* pattern = FcPatternCreate();
  FcLangSet* wanted = FcLangSetCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_LANG, FC_SPACING, static_cast<char*>(nullptr));
  bool ok = pattern && wanted && objects && FcLangSetAdd(wanted, kJapanese) &&
            FcPatternAddLangSet(pattern, FC_LANG, wanted);
  if (ok && family) ok = FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  if (ok) {
    if (FcFontSet* set = FcFontList(config, pattern, objects)) {
      for (int i = 0; i < set->nfont && found.empty(); ++i) {
        FcLangSet* langs = nullptr;
        int spacing = FC_PROPORTIONAL;
        FcChar8* name = nullptr;
        if (FcPatternGetLangSet(set->fonts[i], FC_LANG, 0, &langs) != FcResultMatch || !langs ||
            FcLangSetHasLang(langs, kJapanese) != FcLangEqual)
          continue;
        FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
        if (!family && spacing != FC_MONO && spacing != FC_DUAL) continue;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch && name)
          found = reinterpret_cast<const char*>(name);
      }
      FcFontSetDestroy(set);
    }
  }
  if (objects) FcObjectSetDestroy(objects);
  if (wanted) FcLangSetDestroy(wanted);
  if (pattern) FcPatternDestroy(pattern);
  return found;
}

}  // namespace

int Fonts_Japanese_Mono(std::string* family) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return 0;
  static const char* const kPreferred[] = {"Noto Sans Mono CJK JP", "IPAGothic", "IPAexGothic",
                                           "VL Gothic", "TakaoGothic", "Source Han Code JP"};
  std::string found;
  for (const char* name : kPreferred) {
    found = Japanese_Mono_Family(config, name);
    if (!found.empty()) break;
  }
  if (found.empty()) found = Japanese_Mono_Family(config, nullptr);
  FcConfigDestroy(config);
  if (found.empty()) return 0;
  *family = found;
  return 1;
}

int Fonts_Have_Japanese() {
  // A private configuration: nothing is left behind in fontconfig's global
  // state, and FONTCONFIG_FILE is honoured on each call.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return 0;
  int found = Any_Japanese(config);
  FcConfigDestroy(config);
  return found;
}
