/*
 * Pins the built-in presets: their order, texts, the exact JSON of their params, lookup by id with
 * its fallback, and a list that is independent on every call. Params are compared as serialized
 * text, so one string checks the key order and the shortest printing of each 32-bit value
 * together.
 */
#include "filters/preset.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vidora {
namespace {

// Serializes one params object on its own, the form the expected strings are written in.
std::string params_json(const PresetParams& params) {
  JsonWriter writer;
  serialize_preset_params(params, writer);
  return writer.take();
}

struct ExpectedPreset {
  std::string id, name, tag, description;
  bool is_auto;
  // The params object exactly as written: key order and shortest 32-bit
  // numbers at once.
  std::string params;
};

// The expected table in display order; its positions are the indexes the lookup test expects.
const std::vector<ExpectedPreset> kExpected = {
    {"auto", "Automático", "Recomendado",
     "Corrige exposição, cor e aplica nitidez precisa em cada vídeo automaticamente.", true,
     R"({"brightness":0.01,"contrast":1.07,"gamma":1.03,"saturation":1.08,"vibrance":0.14,"temperature":0.0,"shadowRgb":[0.0,0.0,0.0],"highlightRgb":[0.0,0.0,0.0],"sharpness":0.8})"},
    {"esporte_vivo", "Esporte Vivo", "Corrida & Ação",
     "Cores vibrantes, contraste firme e nitidez marcante para provas e treinos ao ar livre.",
     false,
     R"({"brightness":0.015,"contrast":1.13,"gamma":1.04,"saturation":1.16,"vibrance":0.22,"temperature":0.03,"shadowRgb":[0.0,0.0,0.01],"highlightRgb":[0.02,0.01,-0.01],"sharpness":0.9})"},
    {"claro_limpo", "Claro e Limpo", "Nublado & Sombra",
     "Abre sombras e levanta a luz sem estourar, deixando o visual leve e natural.", false,
     R"({"brightness":0.04,"contrast":1.02,"gamma":1.12,"saturation":1.06,"vibrance":0.12,"temperature":-0.01,"shadowRgb":[0.01,0.01,0.015],"highlightRgb":[0.0,0.0,0.0],"sharpness":0.7})"},
    {"cine_quente", "Cine Quente", "Golden Hour",
     "Realces dourados, contraste suave de cinema e pele aquecida.", false,
     R"({"brightness":0.01,"contrast":1.1,"gamma":1.01,"saturation":1.08,"vibrance":0.14,"temperature":0.08,"shadowRgb":[-0.015,-0.005,0.02],"highlightRgb":[0.045,0.02,-0.025],"sharpness":0.75})"},
    {"dramatico", "Dramático", "Academia & Hyrox",
     "Sombras profundas, contraste forte e saturação controlada para impacto visual.", false,
     R"({"brightness":-0.035,"contrast":1.2,"gamma":0.94,"saturation":0.88,"vibrance":0.08,"temperature":-0.02,"shadowRgb":[-0.02,-0.005,0.03],"highlightRgb":[0.02,0.01,-0.01],"sharpness":0.95})"},
    {"frio_urbano", "Frio Urbano", "Noite & Rua",
     "Sombras limpas levemente azuladas e alta definição para treinos urbanos e noturnos.", false,
     R"({"brightness":0.0,"contrast":1.11,"gamma":1.02,"saturation":1.04,"vibrance":0.15,"temperature":-0.06,"shadowRgb":[-0.025,0.0,0.04],"highlightRgb":[0.01,0.01,0.02],"sharpness":0.85})"},
    {"natural_nitido", "Natural + Nitidez", "Fiel à câmera",
     "Preserva as cores originais da câmera com foco em micro-contraste e nitidez precisa.", false,
     R"({"brightness":0.0,"contrast":1.03,"gamma":1.0,"saturation":1.02,"vibrance":0.04,"temperature":0.0,"shadowRgb":[0.0,0.0,0.0],"highlightRgb":[0.0,0.0,0.0],"sharpness":0.85})"},
    {"pb_contraste", "P&B Contraste", "Editorial",
     "Preto e branco de alto impacto com pretos sólidos e detalhe acentuado.", false,
     R"({"brightness":0.0,"contrast":1.24,"gamma":0.98,"saturation":0.0,"vibrance":0.0,"temperature":0.0,"shadowRgb":[0.0,0.0,0.0],"highlightRgb":[0.0,0.0,0.0],"sharpness":1.0})"},
};

// Checks the count first, so the indexed loop never reads past either list.
TEST(PresetTest, EightLooksInDisplayOrder) {
  std::vector<Preset> presets = get_presets();
  ASSERT_EQ(presets.size(), kExpected.size());
  for (std::size_t i = 0; i < presets.size(); ++i) {
    SCOPED_TRACE(kExpected[i].id);
    EXPECT_EQ(presets[i].id, kExpected[i].id);
    EXPECT_EQ(presets[i].name, kExpected[i].name);
    EXPECT_EQ(presets[i].tag, kExpected[i].tag);
    EXPECT_EQ(presets[i].description, kExpected[i].description);
    EXPECT_EQ(presets[i].is_auto, kExpected[i].is_auto);
    EXPECT_EQ(params_json(presets[i].params), kExpected[i].params);
  }
}

// Compares against float literals, so each stored value must be the nearest float to the decimal
// written in the table.
TEST(PresetTest, ValuesAreTheNearestFloats) {
  Preset cine = preset_by_id("cine_quente");
  EXPECT_EQ(cine.params.contrast, 1.10f);
  EXPECT_EQ(cine.params.shadow_rgb, (std::array<float, 3>{-0.015f, -0.005f, 0.02f}));
  EXPECT_EQ(cine.params.highlight_rgb, (std::array<float, 3>{0.045f, 0.02f, -0.025f}));
  EXPECT_EQ(preset_by_id("pb_contraste").params.saturation, 0.0f);
}

TEST(PresetTest, DefaultParamsAreNeutral) {
  EXPECT_EQ(
      params_json(PresetParams{}),
      R"({"brightness":0.0,"contrast":1.0,"gamma":1.0,"saturation":1.0,"vibrance":0.0,"temperature":0.0,"shadowRgb":[0.0,0.0,0.0],"highlightRgb":[0.0,0.0,0.0],"sharpness":0.0})");
}

TEST(PresetTest, LookupByExactIdFallsBackToAuto) {
  struct Case {
    std::string id;
    std::size_t expected_position;
  };
  // Only an exact byte match finds a preset. A different case, surrounding spaces, a newline, an
  // accented letter or a trailing NUL all fall back to position 0, as does the empty id. The
  // explicit length keeps the NUL in that id.
  const std::vector<Case> cases = {
      {"dramatico", 4},  {"pb_contraste", 7},
      {"auto", 0},       {"Dramatico", 0},
      {"", 0},           {"auto ", 0},
      {" dramatico", 0}, {"dramatico\n", 0},
      {"dramático", 0},  {std::string("dramatico\0", 10), 0},
  };
  const std::vector<Preset> presets = get_presets();
  for (const Case& c : cases) {
    SCOPED_TRACE("id \"" + c.id + "\"");
    EXPECT_EQ(preset_by_id(c.id), presets[c.expected_position]);
  }
}

// Changing one returned list must not touch another list, later calls, or what preset_by_id
// returns.
TEST(PresetTest, EveryCallBuildsAnIndependentList) {
  std::vector<Preset> first = get_presets();
  std::vector<Preset> second = get_presets();
  EXPECT_EQ(first, second);
  first[1].params.contrast = 9;
  first[0].name = "changed";
  EXPECT_NE(first, second);
  EXPECT_EQ(second, get_presets());
  EXPECT_EQ(preset_by_id("esporte_vivo").params.contrast, 1.13f);
}

TEST(PresetTest, ListJsonHasEightObjectsWithOnlyTheFirstAutomatic) {
  JsonWriter writer;
  serialize_presets(get_presets(), writer);
  const std::string text = writer.take();
  // Parses with a separate JSON library to check the shape apart from the writer.
  auto list = nlohmann::json::parse(text);
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 8u);
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i]["isAuto"], i == 0);
    EXPECT_EQ(list[i]["id"], kExpected[i].id);
  }
  // Keys in record order, the params object embedded as written alone.
  const std::string first_object =
      R"({"id":"auto","name":"Automático","tag":"Recomendado","description":")" +
      kExpected[0].description + R"(","isAuto":true,"params":)" + kExpected[0].params + "}";
  // The first object must follow the opening bracket exactly, hence a prefix one longer than the
  // object.
  EXPECT_EQ(text.substr(0, 1 + first_object.size()), "[" + first_object);
  // Negative components keep their short form inside the list output too.
  EXPECT_NE(text.find(R"("shadowRgb":[-0.015,-0.005,0.02])"), std::string::npos);
  EXPECT_EQ(text.back(), ']');
}

}  // namespace
}  // namespace vidora
