// A folder chooser drawn with Dear ImGui inside a dialog's window (the prompts' "参照").
#pragma once

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

// The chooser's state: the folder being looked at and its subfolders.
struct Chooser {
  bool open = false;
  std::filesystem::path folder;
  std::vector<std::string> entries;

  void Enter(const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::weakly_canonical(to, ec);
    if (ec || !std::filesystem::is_directory(target, ec)) target = std::filesystem::current_path(ec);
    folder = target;
    entries.clear();
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      std::error_code type_ec;
      if (it->is_directory(type_ec)) entries.push_back(it->path().filename().string());
    }
    std::sort(entries.begin(), entries.end());
  }
};

// The chooser as a modal popup of the current ImGui window, opened with OpenPopup(title); OK
// puts the folder into the edit buffer.
inline void ChooserPopup(const std::string& title, Chooser& chooser, char* edit, std::size_t edit_size, ImVec2 size) {
  ImGui::SetNextWindowSize(size);
  if (!ImGui::BeginPopupModal(title.c_str(), nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings)) {
    chooser.open = false;
    return;
  }
  ImGui::TextUnformatted(chooser.folder.string().c_str());
  ImGui::BeginChild("##folders", ImVec2(0, -32), true);
  std::filesystem::path next;
  if (ImGui::Selectable("..", false, ImGuiSelectableFlags_AllowDoubleClick) && ImGui::IsMouseDoubleClicked(0)) {
    next = chooser.folder.parent_path();
  }
  for (const std::string& entry : chooser.entries) {
    if (ImGui::Selectable(entry.c_str(), false, ImGuiSelectableFlags_AllowDoubleClick) && ImGui::IsMouseDoubleClicked(0)) {
      next = chooser.folder / entry;
    }
  }
  ImGui::EndChild();
  if (!next.empty()) chooser.Enter(next);
  if (ImGui::Button("OK", ImVec2(100, 0))) {
    const std::string chosen = chooser.folder.string();
    std::memset(edit, 0, edit_size);
    std::memcpy(edit, chosen.data(), std::min(chosen.size(), edit_size - 1));
    chooser.open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button("キャンセル", ImVec2(100, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
    chooser.open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace platform
