#pragma once

class QBoxLayout;
class QGridLayout;
class QLabel;
class QString;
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
// The bold caption line at the top of a page that shows one element.
QLabel* NewCaptionLabel(const QString& objectName, QWidget* page);
// A grid of labelled rows: labels in column 0, indented like rows outside
// groups.
QGridLayout* NewRowGrid();

class QLineEdit;
// An edit box for a value of the configuration file. It takes a value of
// any length: Qt's default limit of 32,767 characters would cut longer
// values the operator never touched.
QLineEdit* NewValueEdit(const QString& objectName, QWidget* parent);
