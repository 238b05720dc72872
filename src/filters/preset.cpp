/*
 * Defines the eight built-in looks in code and writes them as JSON for the page. get_presets
 * builds a new vector on every call, and preset_by_id searches such a fresh copy. The two
 * serializers write the fields in a fixed key order; serialize_presets writes each look's params
 * through serialize_preset_params.
 */
#include "filters/preset.h"

#include <algorithm>

namespace vidora {
namespace {

// A positional builder that keeps the table to one entry per look; the argument order is the field
// order of PresetParams.
PresetParams look(float brightness, float contrast, float gamma, float saturation, float vibrance,
                  float temperature, std::array<float, 3> shadow_rgb,
                  std::array<float, 3> highlight_rgb, float sharpness) {
  return PresetParams{brightness,  contrast,   gamma,         saturation, vibrance,
                      temperature, shadow_rgb, highlight_rgb, sharpness};
}

// Writes the three components as a JSON array of 32-bit floats; callers pass the writer that key()
// returns, so the array becomes that key's value.
void write_rgb(const std::array<float, 3>& rgb, JsonWriter& writer) {
  writer.begin_array();
  for (float component : rgb) writer.f32(component);
  writer.end_array();
}

}  // namespace

std::vector<Preset> get_presets() {
  return {
      {"auto", "Automático", "Recomendado",
       "Corrige exposição, cor e aplica nitidez precisa em cada vídeo automaticamente.", true,
       look(0.01f, 1.07f, 1.03f, 1.08f, 0.14f, 0.0f, {0, 0, 0}, {0, 0, 0}, 0.8f)},
      {"esporte_vivo", "Esporte Vivo", "Corrida & Ação",
       "Cores vibrantes, contraste firme e nitidez marcante para provas e treinos ao ar livre.",
       false,
       look(0.015f, 1.13f, 1.04f, 1.16f, 0.22f, 0.03f, {0, 0, 0.01f}, {0.02f, 0.01f, -0.01f},
            0.9f)},
      {"claro_limpo", "Claro e Limpo", "Nublado & Sombra",
       "Abre sombras e levanta a luz sem estourar, deixando o visual leve e natural.", false,
       look(0.04f, 1.02f, 1.12f, 1.06f, 0.12f, -0.01f, {0.01f, 0.01f, 0.015f}, {0, 0, 0}, 0.7f)},
      {"cine_quente", "Cine Quente", "Golden Hour",
       "Realces dourados, contraste suave de cinema e pele aquecida.", false,
       look(0.01f, 1.10f, 1.01f, 1.08f, 0.14f, 0.08f, {-0.015f, -0.005f, 0.02f},
            {0.045f, 0.02f, -0.025f}, 0.75f)},
      {"dramatico", "Dramático", "Academia & Hyrox",
       "Sombras profundas, contraste forte e saturação controlada para impacto visual.", false,
       look(-0.035f, 1.20f, 0.94f, 0.88f, 0.08f, -0.02f, {-0.02f, -0.005f, 0.03f},
            {0.02f, 0.01f, -0.01f}, 0.95f)},
      {"frio_urbano", "Frio Urbano", "Noite & Rua",
       "Sombras limpas levemente azuladas e alta definição para treinos urbanos e noturnos.", false,
       look(0.0f, 1.11f, 1.02f, 1.04f, 0.15f, -0.06f, {-0.025f, 0, 0.04f}, {0.01f, 0.01f, 0.02f},
            0.85f)},
      {"natural_nitido", "Natural + Nitidez", "Fiel à câmera",
       "Preserva as cores originais da câmera com foco em micro-contraste e nitidez precisa.",
       false, look(0.0f, 1.03f, 1.00f, 1.02f, 0.04f, 0.0f, {0, 0, 0}, {0, 0, 0}, 0.85f)},
      {"pb_contraste", "P&B Contraste", "Editorial",
       "Preto e branco de alto impacto com pretos sólidos e detalhe acentuado.", false,
       look(0.0f, 1.24f, 0.98f, 0.0f, 0.0f, 0.0f, {0, 0, 0}, {0, 0, 0}, 1.0f)},
  };
}

// Searches a fresh list for an exact id through the Preset::id projection. When nothing matches it
// returns the first entry, which is auto in get_presets' order. Either result is moved out of the
// local list.
Preset preset_by_id(std::string_view id) {
  std::vector<Preset> presets = get_presets();
  auto match = std::ranges::find(presets, id, &Preset::id);
  return match != presets.end() ? std::move(*match) : std::move(presets.front());
}

// This key order is part of the output that preset_test compares byte for byte.
void serialize_preset_params(const PresetParams& params, JsonWriter& writer) {
  writer.begin_object();
  writer.key("brightness").f32(params.brightness);
  writer.key("contrast").f32(params.contrast);
  writer.key("gamma").f32(params.gamma);
  writer.key("saturation").f32(params.saturation);
  writer.key("vibrance").f32(params.vibrance);
  writer.key("temperature").f32(params.temperature);
  write_rgb(params.shadow_rgb, writer.key("shadowRgb"));
  write_rgb(params.highlight_rgb, writer.key("highlightRgb"));
  writer.key("sharpness").f32(params.sharpness);
  writer.end_object();
}

void serialize_presets(const std::vector<Preset>& presets, JsonWriter& writer) {
  writer.begin_array();
  // Each object holds the four text fields, then isAuto, then the params object nested under
  // params.
  for (const Preset& preset : presets) {
    writer.begin_object();
    writer.key("id").string(preset.id);
    writer.key("name").string(preset.name);
    writer.key("tag").string(preset.tag);
    writer.key("description").string(preset.description);
    writer.key("isAuto").boolean(preset.is_auto);
    serialize_preset_params(preset.params, writer.key("params"));
    writer.end_object();
  }
  writer.end_array();
}

}  // namespace vidora
