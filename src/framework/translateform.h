#pragma once

class QWidget;

// Passes the texts of a window through TranslateText: its title, the captions of labels,
// buttons, check and radio boxes, group boxes, tab pages and menu items, the hints and
// captions of tool buttons, the items of combo boxes, the column titles of grids over
// tables, and long memo texts as a whole. Labels, buttons, check boxes, tool buttons,
// memos, tab widgets and grid titles take the override font (labels and check boxes in
// plain style). With English nothing happens.
void TranslateForm(QWidget *window);
