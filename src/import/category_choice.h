// Which of the catalogue's 29 categories a recipe brought in belongs to, from what its page says:
// the words inside its recipeCategory, recipeCuisine and keywords, its dish name, and at last its
// ingredients, in Spanish, English, French, Italian, German and Portuguese.
#pragma once

#include <string>

#include "import/recipe_source.h"

struct CategoryChoice {
    int number = 0;    // 1..29; 0 when nothing in the recipe points to a category
    std::string word;  // the word or phrase that decided, as the page writes it (UTF-8)
    std::string where; // where it was found: "recipeCategory", "recipeCuisine", "keywords", "el nombre",
                       // "los ingredientes"
};

// The category of a recipe. A recipeCategory that is a catalogue name exactly ("Platos fríos", as
// this program's export writes it) is that category. Otherwise words that name a kind of dish ("sopa", "risotto",
// "Kuchen") outweigh those that name a main ingredient ("chicken", "lentejas"), and those outweigh the ones that only
// lean one way ("dessert", "dip"); among equals, recipeCategory comes first, then recipeCuisine,
// keywords and the dish name, each in the order written. Diet and meal labels ("vegan", "Dinner",
// "Main Course", "Side Dish", "Snack") never decide. When neither the page's labels nor the name
// say anything, the ingredients decide by weight, the first lines counting double.
CategoryChoice ChooseCategory(const FoundRecipe &recipe);
