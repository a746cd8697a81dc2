// How the selected tags narrow the library's files, which the "Selected Tags" list keeps.
#pragma once

// How the selected tags combine: files carrying any of them, or files carrying all of them.
enum class TagMatch { Any, All };
