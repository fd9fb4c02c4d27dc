#pragma once

#include <QUrl>

// The product's web pages. The site is a deployment setting; each address is built
// once and must be valid.
namespace AppLinks {

[[nodiscard]] const QUrl &website();
[[nodiscard]] const QUrl &privacy();
[[nodiscard]] const QUrl &terms();

} // namespace AppLinks
