#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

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

}  // namespace

int Fonts_Have_Japanese() {
  // A private configuration: nothing is left behind in fontconfig's global
  // state, and FONTCONFIG_FILE is honoured on each call.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return 0;
  int found = Any_Japanese(config);
  FcConfigDestroy(config);
  return found;
}
