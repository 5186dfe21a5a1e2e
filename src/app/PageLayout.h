#pragma once

class QBoxLayout;
class QGroupBox;
class QHBoxLayout;
class QLayout;
class QVBoxLayout;
class QWidget;

// The spacing of the settings pages: a page is 436 x 329 pixels, so its
// groups and rows are laid out tighter than Qt's defaults.
constexpr int PageMargin = 8;
constexpr int PageSpacing = 4;
constexpr int GroupMargin = 8;  // also the indent of rows outside groups
constexpr int GroupTopMargin = 4;
constexpr int RowSpacing = 2;

QVBoxLayout* NewPageLayout(QWidget* page);
QVBoxLayout* NewGroupLayout(QGroupBox* group);
// A row of widgets and layouts, left-aligned unless one of them stretches.
QHBoxLayout* NewRow();
