#pragma once

// The login list's cell: a thumbnail, the title with its two-factor and shared badges, and the
// e-mail or user name under it, the search text highlighted in both; and the thumbnail the list
// puts into it, which shows the login's initials until the site's favicon arrives. Main actor
// only.

#include <memory>
#include <string>
#include <tuple>

#include "AutoFillEngine/fav_icons_provider.h"
#include "AutoFillEngine/models.h"
#include "DesignSystem/squircle_thumbnail.h"
#include "platform/ui/ui.h"

namespace AutoFillEngine {

struct ItemRow {
  // A row of `thumbnail` and two lines: `title` (at most `titleLineLimit` lines) with a badge for
  // each flag, and `description` (at most `descriptionLineLimit` lines; none when empty), each
  // with `searchTerm` highlighted. No actions of its own.
  ui::Node thumbnail;
  std::string title;
  int titleLineLimit = 1;
  std::string description;
  int descriptionLineLimit = 1;
  std::string searchTerm;
  bool twoFaEnabled = false;
  bool shared = false;

  ui::Node body() const;
};

struct LoginSquircleThumbnail {
  // Shows `thumbnailData` (the creator gives its first value: the login's initials) and, each
  // time it comes on screen, asks `provider` once for the login's icon, showing it in place of
  // the initials when the bytes make an image.
  std::shared_ptr<FavIconsProviderProtocol> provider;
  ui::State<DesignSystem::SquircleThumbnailData> thumbnailData;
  LoginUiModel login;

  auto properties() { return std::tie(thumbnailData); }
  ui::Node body() const;
};

}  // namespace AutoFillEngine
