#pragma once
// The product's name as its user meets it: the main window's title (which a
// second start looks for), the bars, the login and About windows, the tray
// and the file manager's backup entry. The macro joins literals at compile
// time (L"登录" QM_PRODUCT_NAME); elsewhere kProductName serves.

#define QM_PRODUCT_NAME L"Orvanta"

inline constexpr const wchar_t kProductName[] = QM_PRODUCT_NAME;
