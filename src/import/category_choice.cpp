// The words that point to each category, and how a recipe's texts are read for them.
#include "import/category_choice.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <vector>

#include "import/code_page.h"
#include "state/catalogue.h"

namespace {

// How strongly a word points to its category where it stands in a label or the dish name, and
// what it weighs in an ingredient line (0: nothing there, as "salsa" or "cake" in an ingredient).
enum Weight { kLabel = 0, kLeans = 1, kIngredient = 2, kDish = 3 };

// In an ingredient line, a word that makes the line count for nothing ("chicken or vegetable stock").
constexpr int kVoidsLine = -1;

// One row of the word list. Every word in `words` shares the row's category, its weight in labels
// and dish names, and its worth in an ingredient line. Rows with category 0 are matched like any
// phrase but MatchesIn records nothing for them, so "fish sauce" uses up both words and neither
// "fish" nor "sauce" counts.
struct Words {
    int category; // 0: a phrase that means none, read whole so that its words do not count alone
    // One of the Weight values. NameMatches may add 2 or 1 to it for words that head a dish name.
    int weight;
    // Points the word gives the ingredient line it is the heaviest word of: 0 gives nothing, a
    // positive value scores its category, and kVoidsLine makes the whole line count for nothing.
    int inIngredients;
    const char *words; // folded (no marks, lower case), separated by '|'; "*x" ends a word, "x*" begins one
};

// Plurals made with "s" or "es" are found from the singular; others are listed.
const Words kWords[] = {
    // Labels of diet, meal and course, and phrases whose words would mislead alone.
    {0, kLabel, 0,
     "main course|main dish|side dish|side dishes|dinner|lunch|breakfast|brunch|snack|snacks|vegan|vegetarian|"
     "vegano|vegetariano|vegetal|veggie|vegetarien|vegetalien|vegetarisch|vegetariana|gluten free|sin gluten|"
     "dairy free|keto|paleo|low carb|healthy|plato principal|segundo plato|primer plato|acompanamiento|guarnicion|"
     "cena|almuerzo|desayuno|merienda|plat principal|accompagnement|secondo piatto|secondi piatti|primi piatti|"
     "contorno|contorni|hauptgericht|hauptspeise|beilage|abendessen|fruhstuck|prato principal|acompanhamento|"
     "jantar|almoco|lanche|game day|sheet pan|one pan|pan fried|pan seared|pan roasted|frying pan|stir fry|"
     "stir fried|salteado|saute|sauteed"},
    {0, kLabel, 0,
     "fish sauce|"
     "salsa de soja|salsa de pescado|soy sauce|worcestershire sauce|hot sauce|salsa picante|pan rallado|"
     "breadcrumbs|bread crumbs|pasta de hojaldre|hojaldre|puff pastry|pasta brisa|pasta quebrada|pate brisee|"
     "pate feuilletee|tomato paste|concentrado de tomate|pasta de curry|curry paste|pie crust|pie dough|egg wash|"
     "rice vinegar|rice flour|rice paper|vinagre de arroz|harina de arroz|rice wine|red pepper flakes|"
     "crushed red pepper|cream cheese|sour cream|whipped cream|heavy cream|double cream|crema de leche|"
     "creme fraiche|cream of tartar|vanilla bean|coffee beans|ice cubes|ice cube|hielo|cubitos de hielo|"
     "albondiga|albondigas|meatball|meatballs|boulettes|polpette|frikadellen|"
     "corn starch|cornstarch|maicena|egg noodles|rice krispies|rice cereal|chicken bouillon|bouillon cube|stock cube|"
     "secondi piatti|dal mondo"},

    {1, kDish, 0,
     "aperitivo|entrante|tapa|pincho|pintxo|canape|appetizer|appetiser|starter|hors d oeuvre|hors d oeuvres|"
     "finger food|antipasto|antipasti|amuse bouche|aperitif|petisco|bruschetta|crostini|nacho|tosta|"
     "tapas y aperitivos"},
    {1, kIngredient, 0,
     "sandwich|sandwiches|bocadillo|montadito|toast|tostada|tostadas|grilled cheese|taco|tacos|burrito|burritos|"
     "enchilada|enchiladas|quesadilla|quesadillas|fajitas"},
    {2, kDish, 0,
     "plato frio|platos frios|cold dish|cold dishes|cold plate|terrina|terrine|carpaccio|ceviche|tartar|"
     "tartare|vitello tonnato|salpicon|aspic"},
    {3, kDish, 0, "ensalada|salad|salade|insalata|insalate|salat|*salat|salada|coleslaw|slaw|tabbouleh|tabule|sla"},
    {4, kDish, 0,
     "tarta salada|tartas saladas|quiche|empanada|empanadilla|pastel salado|pasteles salados|savory pie|"
     "savoury pie|savory tart|savoury tart|pot pie|tourte|torta salata|torte salate|tarte salee|pizza|pizze|"
     "calzone|spanakopita|borek|quiche lorraine|torta de palmito|torta salgada|tortas salgadas|empadao|"
     "empadinha|torta de frango"},
    {5, kDish, 0,
     "fritura|frituras|croqueta|croquetas|croquette|croquettes|crocchette|kroketten|croquete|tempura|bunuelo|"
     "bunuelos|fritter|fritters|frittelle|rebozado|rebozados|falafel|pakora|pakoras|samosa|samosas|onion rings|"
     "deep fried|fritto misto"},
    {5, kIngredient, 0, "frito|fritos|frita|fritas|fried|frit|frite|fritto|fritti"},
    {6, kIngredient, 0,
     "salsa|salsas|sauce|sauces|*sauce|sose|*sose|sosse|*sosse|alino|vinagreta|vinaigrette|dressing|mayonesa|"
     "mayonnaise|mayo|alioli|aioli|allioli|pesto|chimichurri|romesco|gravy|sugo|condimento|condiment|marinade|"
     "marinada|adobo|guacamole|chutney|relish|ketchup|coulis|bechamel|besamel|hollandaise|holandesa|molho|"
     "seasoning|spice mix|spice blend|tzatziki|salsa verde"},
    {6, kLeans, 0, "dip|dips"},
    {7, kDish, 0,
     "potaje|guiso|guisado|cocido|estofado|stew|ragout|eintopf|*eintopf|cozido|ensopado|tajine|tagine|"
     "goulash|gulasch|gulash|guisos y potajes|chili con carne|caldereta|marmitako|pot au feu|daube|"
     "boeuf bourguignon|bourguignon|cassoulet"},
    {7, kIngredient, 0, "curry|chili|chilli|stufato|spezzatino"},
    {8, kDish, 0,
     "sopa|soup|soupe|zuppa|zuppe|minestrone|suppe|*suppe|consome|consomme|"
     "gazpacho|salmorejo|ajoblanco|pho|soep|sopa fria|caldo verde"},
    {8, kDish, kVoidsLine,
     "caldo|caldos|broth|bouillon|brodo|stock|fumet|bruhe|*bruhe|fond|*fond|caldo de ave|chicken stock|chicken "
     "broth|beef stock|beef broth|fish stock|vegetable stock|vegetable broth|caldo de pollo|caldo de carne|caldo de "
     "pescado|caldo de verduras|caldo de ave|fond de volaille|bouillon de poulet|bouillon de legumes|brodo di "
     "pollo|brodo vegetale|huhnerbruhe|gemusebruhe|caldo de galinha"},
    {9, kDish, 0, "crema|cremas|cream soup|bisque|veloute|vellutata|chowder|crema de verduras|creme de legumes"},
    {10, kDish, 0, "pure|purees|puree|mash|mashed|mashed potatoes|purea"},
    {11, kDish, 0,
     "arroces|risotto|paella|pilaf|pilau|biryani|jambalaya|fried rice|arroz frito|arroz con leche|"
     "arroces y cereales|risotti"},
    {11, kIngredient, kIngredient, "arroz|rice|riz|riso|reis|rijst|quinoa|bulgur|cereales|grains"},
    {12, kDish, 0, "papas fritas|patatas fritas|french fries|fries|frites|pommes frites|patatas bravas"},
    {12, kIngredient, kIngredient,
     "patata|patatas|papa|papas|potato|potatoes|pomme de terre|pommes de terre|patate|kartoffel|kartoffeln|"
     "*kartoffeln|batata|batatas|boniato|sweet potato|sweet potatoes|aardappel|aardappelen"},
    {13, kDish, kIngredient,
     "pasta|pastas|spaghetti|espagueti|espaguetis|macarron|macarrones|macaroni|lasana|lasagna|lasagne|noodle|"
     "noodles|fideo|fideos|fideua|canelones|cannelloni|ravioli|tortellini|penne|fusilli|rigatoni|linguine|"
     "tagliatelle|fettuccine|fettuccini|pappardelle|orecchiette|farfalle|gnocchi|noquis|nudeln|*nudeln|spatzle|"
     "massa|macarrao|orzo|ramen|udon|soba|pad thai|lo mein|tallarines|rice noodles|bucatini|paccheri|conchiglie|"
     "mac and cheese|pates|pasta fresca"},
    {13, kIngredient, kIngredient, "couscous|cuscus|pierogi|pierogis|gyoza|dumplings|wonton|wontons"},
    {14, kDish, 0,
     "legumbre|legumbres|leguminosas|legumineuses|legumi|hulsenvruchten|fabada|dhal|daal|dahl|chana dal|masoor dal|red "
     "lentil dal|feijoada"},
    {14, kIngredient, kIngredient,
     "lenteja|lentejas|lentil|lentils|lentille|lentilles|lenticchie|linsen|lentilha|lentilhas|garbanzo|garbanzos|"
     "chickpea|chickpeas|pois chiches|ceci|kichererbsen|grao de bico|alubia|alubias|judias blancas|frijol|"
     "frijoles|beans|black beans|white beans|kidney beans|cannellini beans|pinto beans|fagioli|haricots blancs|"
     "haricots rouges|bohnen|feijao|hummus|humus"},
    {15, kDish, 0,
     "verdura|verduras|hortaliza|hortalizas|vegetable|vegetables|veggies|legumes|verdure|gemuse|groente|"
     "groenten|legumes e verduras|verduras y hortalizas"},
    {15, kIngredient, 1,
     "calabacin|calabacines|zucchini|courgette|courgettes|berenjena|berenjenas|eggplant|aubergine|aubergines|"
     "melanzane|espinaca|espinacas|spinach|epinards|spinaci|spinat|espinafre|brocoli|broccoli|brocolis|coliflor|"
     "cauliflower|chou fleur|cavolfiore|blumenkohl|couve flor|alcachofa|alcachofas|artichoke|artichokes|"
     "artichaut|artichauts|carciofi|kale|col|coles de bruselas|brussels sprouts|cabbage|chou|cavolo|kohl|repollo|"
     "lombarda|acelga|acelgas|chard|calabaza|pumpkin|squash|butternut|zucca|kurbis|abobora|pimiento|pimientos|"
     "bell pepper|bell peppers|poivron|poivrons|peperoni|peperone|zanahoria|zanahorias|carrot|carrots|carotte|"
     "carottes|carota|carote|karotte|karotten|mohren|cenoura|puerro|puerros|leek|leeks|poireau|poireaux|porro|"
     "porri|lauch|esparrago|esparragos|asparagus|asperges|asparagi|spargel|espargos|judias verdes|green beans|"
     "haricots verts|fagiolini|grune bohnen|vagens|remolacha|beet|beets|beetroot|betterave|barbabietola|"
     "rote bete|guisante|guisantes|peas|petits pois|piselli|erbsen|ervilhas|tomate|tomates|tomato|tomatoes|"
     "pomodori|pomodoro|tomaten|cauliflower rice|maiz|corn|sweetcorn|mais|pepino|cucumber|concombre|cetriolo|"
     "gurke|pepinos|cebolla|cebollas|onions|oignons"},
    {15, kDish, 0,
     "cauliflower steaks|cauliflower steak|verduras asadas|roasted vegetables|ratatouille|pisto|escalivada"},
    {16, kIngredient, kIngredient,
     "seta|setas|hongo|hongos|champinon|champinones|mushroom|mushrooms|champignon|champignons|funghi|fungo|"
     "porcini|pilze|pilz|*pilze|cogumelo|cogumelos|boletus|niscalos|shiitake|portobello|chanterelles|girolles|"
     "cepes|morilles|rovellons"},
    {17, kDish, 0,
     "tortillas de patata|tortilla de patatas|tortilla espanola|omelette|omelet|omelettes|frittata|revuelto|revueltos|"
     "scrambled eggs|shakshuka|huevos rotos|huevos rellenos|deviled eggs|oeufs mimosa|eggs benedict|"
     "huevos y tortillas"},
    {17, kIngredient, 0, "tortilla"},
    {1, kDish, 0, "tortilla chips|nachos"},
    {17, kIngredient, 1, "huevo|huevos|egg|eggs|oeuf|oeufs|ouf|oufs|uovo|uova|ei|eier|ovo|ovos|eieren"},
    {18, kDish, 0, "sufle|sufles|souffle|souffles|soufflee"},
    {19, kDish, 0,
     "flan|flanes|natilla|natillas|custard|pudding|puddings|panna cotta|pannacotta|crema catalana|creme brulee|"
     "creme caramel|pudim|budin|crema pasticcera|creme patissiere|leche frita|arroz con leche"},
    {20, kIngredient, kIngredient,
     "pescado|pescados|fish|poisson|poissons|pesce|pesci|fisch|peixe|peixes|bacalao|cod|cabillaud|morue|baccala|"
     "kabeljau|bacalhau|merluza|hake|merlu|nasello|salmon|saumon|salmone|lachs|*lachs|lachs*|salmao|atun|tuna|"
     "thon|tonno|thunfisch|atum|dorada|sea bream|lubina|sea bass|branzino|trucha|trout|truite|trota|forelle|"
     "sardina|sardinas|sardine|sardines|boquerones|rape|monkfish|lotte|rodaballo|turbot|lenguado|halibut|tilapia|"
     "mackerel|caballa|bonito|pez espada|swordfish|emperador|white fish|whitefish|pescados y mariscos"},
    {21, kIngredient, kIngredient,
     "marisco|mariscos|seafood|fruits de mer|frutti di mare|meeresfruchte|frutos do mar|gamba|gambas|langostino|"
     "langostinos|shrimp|shrimps|prawn|prawns|crevette|crevettes|gamberi|gamberetti|garnelen|camarao|camaroes|"
     "mejillon|mejillones|mussels|moules|cozze|muscheln|mexilhoes|almeja|almejas|clams|palourdes|vongole|pulpo|"
     "octopus|poulpe|polpo|calamar|calamares|squid|calamari|lula|lulas|sepia|cuttlefish|langosta|bogavante|"
     "lobster|homard|aragosta|hummer|cangrejo|crab|crabe|granchio|vieira|vieiras|scallops|saint jacques|"
     "capesante|jakobsmuscheln|ostras|oysters|huitres"},
    {22, kIngredient, kIngredient,
     "carne|carnes|meat|meats|viande|viandes|fleisch|*fleisch|vlees|ternera|vaca|buey|beef|boeuf|bouf|manzo|rind|"
     "rindfleisch|cerdo|pork|porc|maiale|schwein|schweinefleisch|porco|lomo|solomillo|tenderloin|filete|steak|"
     "steaks|entrecot|chuleta|chuletas|costillas|ribs|spare "
     "ribs|hamburguesa|hamburguesas|burger|burgers|hamburger|carne picada|ground beef|"
     "ground pork|minced meat|mince|steak hache|carne macinata|hackfleisch|carne moida|pulled pork|brisket|"
     "roast beef|veal|veau|vitello|kalb|kalbfleisch|vitela|osso buco|ossobuco|shepherd s pie|cottage pie|"
     "lasagne bolognese|bolognese|ragu|carrillada|carrilleras|secreto|presa iberica|pluma iberica|cochinillo|"
     "torreznos|chili con carne|ropa vieja|*gulasch|rinder*"},
    {22, kIngredient, 1,
     "bacon|panceta|jamon|ham|jambon|prosciutto|schinken|presunto|chorizo|salchicha|salchichas|sausage|sausages|"
     "saucisse|saucisses|salsiccia|wurst|*wurst|guanciale|pancetta|morcilla|lardons"},
    {23, kIngredient, kIngredient,
     "cordero|corderos|lechazo|cabrito|lamb|agneau|agnello|lamm|lammfleisch|borrego|cordeiro|mutton|lam"},
    {24, kIngredient, kIngredient,
     "ave|aves|poultry|volaille|volailles|pollame|geflugel|pollo|pollos|chicken|chickens|poulet|poulets|"
     "hahnchen|hahnchen*|*hahnchen|huhn|huhnchen|frango|galinha|kip|pavo|turkey|dinde|tacchino|pute|truthahn|"
     "peru|pato|duck|canard|anatra|ente|gallina|capon|pularda|alitas|muslos de pollo|contramuslos|magret"},
    {25, kIngredient, kIngredient,
     "caza|gibier|selvaggina|cacciagione|wildbret|caca|conejo|rabbit|lapin|coniglio|kaninchen|coelho|venado|"
     "ciervo|venison|cerf|chevreuil|cervo|hirsch|reh|jabali|wild boar|sanglier|cinghiale|wildschwein|perdiz|"
     "perdices|partridge|perdrix|codorniz|codornices|quail|caille|cailles|quaglia|wachtel|liebre|hare|lievre|"
     "lepre|faisan|pheasant|game meat"},
    {26, kIngredient, kIngredient,
     "casqueria|callos|higado|higados|rinones|rinon|mollejas|menudillos|offal|tripe|liver|livers|kidney|kidneys|"
     "sweetbreads|abats|tripes|frattaglie|trippa|fegato|fegatini|innereien|leber|kutteln|miudos|dobrada|tripas|"
     "oreja|manitas|foie|foie gras"},
    {27, kDish, 0,
     "reposteria|pasteleria|baking|pastry|pastries|patisserie|patisseries|pasticceria|geback|confeitaria|doces|"
     "cake|cakes|pastel|pasteles|gateau|gateaux|torta|torte|tarta|tartas|kuchen|*kuchen|*torte|bolo|bolos|"
     "cheesecake|brownie|brownies|blondies|cookie|cookies|galleta|galletas|biscuit|biscuits|biscotti|biscoitos|"
     "keks|kekse|platzchen|cupcake|cupcakes|macarons|macaron|mousse|tiramisu|helado|helados|ice cream|gelato|"
     "sorbet|sorbete|glace|frosting|icing|fudge|truffles|trufas|bombones|candy|caramel|caramelo|pancake|pancakes|"
     "tortitas|crepe|crepes|waffle|waffles|gofres|churros|crumble|cobbler|clafoutis|compota|mermelada|jam|"
     "confiture|marmellata|marmelade|geleia|dulce de leche|bizcocho|bizcochos|magdalenas y bizcochos|"
     "postres y dulces|energy balls|bliss balls|granola|taart|dulces|sweets|baked goods|bars|shortbread|"
     "meringue|merengue|profiteroles|eclair|eclairs|financiers|madeleines|strudel|baklava|turron|polvorones|"
     "mantecados|pestinos|rosquillas|torrijas|sobaos|tarte tatin|apple pie|pumpkin pie|pecan pie|key lime pie|"
     "lemon bars|pie bar|pie bars|oatmeal|porridge|overnight oats|oats|french toast|*cake|*taart"},
    {27, kIngredient, 1,
     "pie|pies|tart|tarts|tarte|tartes|chocolate|chocolat|cioccolato|schokolade|*schokolade|cacao|cocoa|kakao|"
     "harina|flour|farine|farina|mehl|farinha|azucar|sugar|sucre|zucchero|zucker|acucar|brown sugar|"
     "icing sugar|powdered sugar|baking powder|baking soda|levadura quimica|levure chimique|lievito per dolci|"
     "backpulver|fermento quimico|bicarbonato|vainilla|vanilla|vanille|vaniglia|baunilha|vanillezucker"},
    {27, kLeans, 0,
     "dessert|desserts|postre|postres|dolce|dolci|sobremesa|sobremesas|nachtisch|nachspeise|nachspeisen|sweet|"
     "dulce|sucre|doce|suss|sussspeise|sweet treats"},
    {28, kDish, 0,
     "coctel|cocteles|cocktel|cockteles|cocktail|cocktails|bebida|bebidas|drink|drinks|boisson|boissons|"
     "bevanda|bevande|getrank|getranke|smoothie|smoothies|batido|batidos|milkshake|limonada|lemonade|sangria|"
     "mojito|margarita|daiquiri|spritz|punch|ponche|negroni|martini|gin tonic|horchata|mocktail|mocktails|"
     "cocktails y bebidas|bebidas y cocteles|hot chocolate|chocolate caliente|chocolat chaud|cioccolata calda|"
     "heisse schokolade|cold brew|latte|iced coffee|iced tea|lassi|kombucha|eggnog|coquito"},
    {28, kIngredient, kIngredient,
     "gin|vodka|ron|rum|tequila|whisky|whiskey|vermut|vermouth|campari|aperol|licor|liqueur|prosecco|cava|"
     "champagne|mezcal|bourbon|cointreau|triple sec|tonica|tonic water|club soda"},
    {29, kDish, 0,
     "bolleria|bollo|bollos|bun|buns|croissant|croissants|brioche|brioches|ensaimada|magdalena|magdalenas|"
     "muffin|muffins|donut|donuts|doughnut|doughnuts|rosquilla|scone|scones|bagel|bagels|pan|panes|bread|breads|"
     "pain|pains|pane|brot|*brot|brotchen|*brotchen|pao|brood|focaccia|ciabatta|baguette|baguettes|pan de molde|"
     "pita|naan|flatbread|flatbreads|viennoiserie|viennoiseries|hefeteig|cinnamon rolls|cinnamon roll|"
     "dinner rolls|sweet rolls|panettone|roscon|roscon de reyes|pan dulce|panecillos|bollos y panes|"
     "pan y bolleria|panes y masas|masas|babka|challah|pretzel|brezel|cornbread|banana bread"},
    {29, kIngredient, 1,
     "levadura|levadura de panadero|levadura fresca|yeast|levure|levure boulangere|lievito di birra|hefe|"
     "fermento biologico|masa madre|sourdough"},
};

// Windows-1252 letters without their marks and in lower case, one byte for one, so that a word
// found in the folded text is found at the same place in the original; 0 for what ends a word.
const std::array<char, 256> &FoldTable() {
    // Built once, on the first call. Every byte not set below stays 0 and so ends a word: spaces,
    // punctuation, control bytes and the unlisted bytes from 0x80 to 0xBF. Digits are kept, and
    // ASCII letters map to lower case.
    static const std::array<char, 256> table = [] {
        std::array<char, 256> folded{};
        for (int c = '0'; c <= '9'; ++c) {
            folded[static_cast<size_t>(c)] = static_cast<char>(c);
        }
        for (int c = 'a'; c <= 'z'; ++c) {
            folded[static_cast<size_t>(c)] = static_cast<char>(c);
            folded[static_cast<size_t>(c - 'a' + 'A')] = static_cast<char>(c);
        }
        static const char kHigh[] = "aaaaaaaceeeeiiii"
                                    "dnooooo\0ouuuuyts"
                                    "aaaaaaaceeeeiiii"
                                    "dnooooo\0ouuuuyty";
        // Each byte from 0xC0 to 0xFF takes its folded letter from kHigh at index c - 0xC0. The
        // two '\0' entries in kHigh make those bytes end a word.
        for (int c = 0xC0; c <= 0xFF; ++c) {
            folded[static_cast<size_t>(c)] = kHigh[c - 0xC0];
        }
        // A few bytes below 0xC0 also fold to letters. They are set one by one; the rest of that
        // range stays a word break.
        folded[0x8A] = folded[0x9A] = 's';
        folded[0x8C] = folded[0x9C] = 'o'; // œ, as in "bœuf", "œufs"
        folded[0x8E] = folded[0x9E] = 'z';
        folded[0x9F] = 'y';
        return folded;
    }();
    return table;
}

// Because folding maps one byte to one byte, folded.size() always equals end - begin. This lets a
// match be cut back out of the original text.
struct Token {
    std::string folded;
    size_t begin = 0; // in the Windows-1252 text
    size_t end = 0;
};

// A token is a maximal run of bytes whose fold is not 0. For example, "Sopa, de pollo" gives
// "sopa" [0,4), "de" [6,8) and "pollo" [9,14), with end exclusive. Empty or all-punctuation text
// gives no tokens.
std::vector<Token> Tokens(const std::string &cp1252) {
    const std::array<char, 256> &fold = FoldTable();
    std::vector<Token> tokens;
    for (size_t i = 0; i < cp1252.size(); ++i) {
        const char folded = fold[static_cast<unsigned char>(cp1252[i])];
        if (folded == '\0') {
            continue;
        }
        // A new token starts when the last one did not end at the byte just before this one, that
        // is, when a word-breaking byte lay between.
        if (tokens.empty() || tokens.back().end != i) {
            tokens.push_back(Token{std::string(), i, i});
        }
        tokens.back().folded.push_back(folded);
        tokens.back().end = i + 1;
    }
    return tokens;
}

// The numbers of a Words row, copied for each phrase, ending or beginning so that a lookup needs
// no pointer back into kWords.
struct Entry {
    int category = 0;
    int weight = 0;
    int inIngredients = 0;
};

struct Table {
    std::map<std::string, Entry> phrases; // words joined by one space
    // Endings and beginnings are kept in list order, because MatchesIn's choice between several
    // that fit depends on that order.
    std::vector<std::pair<std::string, Entry>> endings, beginnings;
    // Counted in words, not bytes. MatchesIn never tries a phrase longer than this.
    size_t longest = 1; // words in the longest phrase
};

const Table &WordTable() {
    // Each row's '|'-separated list is split piece by piece. The loop stops after the piece that
    // has no bar after it.
    static const Table table = [] {
        Table built;
        for (const Words &group : kWords) {
            const std::string all = group.words;
            size_t start = 0;
            while (start <= all.size()) {
                const size_t bar = all.find('|', start);
                const std::string word = all.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
                const Entry entry{group.category, group.weight, group.inIngredients};
                // "*x" is stored as the ending "x" and "x*" as the beginning "x", without their
                // star and without being tokenized. They only ever match a single folded word.
                if (!word.empty() && word.front() == '*') {
                    built.endings.emplace_back(word.substr(1), entry);
                } else if (!word.empty() && word.back() == '*') {
                    built.beginnings.emplace_back(word.substr(0, word.size() - 1), entry);
                } else {
                    // Other words are run through the same Tokens as the texts, so they are stored
                    // as their folded words joined by single spaces. For example, "hors d oeuvre"
                    // becomes a three-word phrase.
                    std::string phrase;
                    size_t count = 0;
                    for (const Token &token : Tokens(word)) {
                        phrase += (phrase.empty() ? "" : " ") + token.folded;
                        ++count;
                    }
                    // For a phrase listed twice, the earlier row wins. "arroz con leche" belongs
                    // to category 11, not 19, and "chili con carne" to 7, not 22.
                    built.phrases.emplace(phrase, entry); // the first listing of a phrase holds
                    built.longest = std::max(built.longest, count);
                }
                if (bar == std::string::npos) {
                    break;
                }
                start = bar + 1;
            }
        }
        return built;
    }();
    return table;
}

// The entry found, the text it was found in, and the inclusive range of token indices it covers.
// NameMatches compares that range against its own token indices.
struct Match {
    Entry entry;
    std::string word; // as written, UTF-8
    size_t first = 0; // its words among the text's
    size_t last = 0;
};

// A phrase of the table, or its singular ("sopas", "arroces", "tomatoes").
const Entry *FindPhrase(const Table &table, const std::string &phrase) {
    // Tries the phrase as it is, then without a final "s", then without a final "es". Only the
    // phrase's end is trimmed, so only its last word loses a plural. For example, "sopas" finds
    // "sopa" at cut 1, and "coles" fails as "cole" but finds "col" at cut 2.
    for (const size_t cut : {size_t{0}, size_t{1}, size_t{2}}) {
        // A cut is tried only if at least three characters remain and the phrase ends in "s" (and
        // in "es" for cut 2). "gas" is therefore never tried as "ga".
        if (cut > 0 &&
            (phrase.size() <= cut + 2 || phrase.back() != 's' || (cut == 2 && phrase[phrase.size() - 2] != 'e'))) {
            continue;
        }
        if (const auto it = table.phrases.find(phrase.substr(0, phrase.size() - cut)); it != table.phrases.end()) {
            return &it->second;
        }
    }
    return nullptr;
}

// The table's words in a text, in order; at each place the longest phrase is taken, so that
// "caldo de pollo" is one thing and not a broth of chicken, and "tarta salada" is not a cake.
std::vector<Match> MatchesIn(const std::string &utf8) {
    // The text is converted to Windows-1252 so the fold table applies; what the conversion could
    // not map is ignored. From each token, the longest listed phrase starting there is taken, then
    // matching resumes after it.
    const Table &table = WordTable();
    Cp1252Report ignored;
    const std::string text = Utf8ToCp1252(utf8, ignored);
    const std::vector<Token> tokens = Tokens(text);
    std::vector<Match> matches;
    size_t i = 0;
    while (i < tokens.size()) {
        const Entry *found = nullptr;
        // At most the table's longest phrase, and never past the last token.
        size_t length = std::min(table.longest, tokens.size() - i);
        for (; length >= 1 && found == nullptr; --length) {
            std::string phrase;
            for (size_t k = i; k < i + length; ++k) {
                phrase += (k == i ? "" : " ") + tokens[k].folded;
            }
            found = FindPhrase(table, phrase);
            if (found != nullptr) {
                // Breaking here skips the loop's --length, so length stays the matched phrase's
                // word count. Without the break, the step past the phrase would be one word short
                // and its last word would be matched again.
                break;
            }
        }
        // With no phrase here, length has run down to 0 and is set back to 1. The single word is
        // then tried against endings and beginnings.
        if (found == nullptr) {
            length = 1;
            const std::string &word = tokens[i].folded;
            for (const auto &[ending, entry] : table.endings) {
                // An ending needs more than two extra letters before it. Every ending that fits
                // overwrites `found`, so the last fitting one in list order wins. For example,
                // "kartoffelsuppe" ends in "suppe" and becomes a soup.
                if (word.size() > ending.size() + 2 &&
                    word.compare(word.size() - ending.size(), ending.size(), ending) == 0) {
                    found = &entry;
                }
            }
            for (const auto &[beginning, entry] : table.beginnings) {
                // Beginnings are tried only when no ending fitted, and the first fitting one wins.
                // For example, "lachsfilet" begins with "lachs" and counts as fish.
                if (found == nullptr && word.size() > beginning.size() &&
                    word.compare(0, beginning.size(), beginning) == 0) {
                    found = &entry;
                }
            }
        }
        // Category 0 phrases are consumed, because i still advances by their length, but they are
        // not recorded. `word` is the original bytes from the first token's start to the last
        // token's end, back in UTF-8, so it keeps its case, marks and inner punctuation.
        if (found != nullptr && found->category != 0) {
            const size_t last = i + length - 1;
            matches.push_back(
                Match{*found, Cp1252ToUtf8(text.substr(tokens[i].begin, tokens[last].end - tokens[i].begin)), i, last});
        }
        i += length;
    }
    return matches;
}

// Words that open or close a dish name without naming the dish ("Receta de ...", "... Recipe").
bool IsFiller(const std::string &word) {
    static const char *const kFillers[] = {"recipe",  "recipes", "receta", "recetas", "recette", "recettes",
                                           "ricetta", "ricette", "rezept", "receita", "recept",  "recepten",
                                           "de",      "di",      "the",    "la",      "le",      "el",
                                           "il",      "a",       "o",      "der",     "die",     "das"};
    return std::any_of(std::begin(kFillers), std::end(kFillers), [&word](const char *f) { return word == f; });
}

// Words after which a dish name goes on to what comes with the dish ("... with ...", "... con ...").
bool EndsHead(const std::string &word) {
    static const char *const kJoints[] = {"with", "in",      "on",  "con",  "en",   "avec", "aux",  "au",    "mit",
                                          "com",  "met",     "al",  "alla", "all",  "sin",  "sans", "senza", "sem",
                                          "ohne", "without", "for", "para", "pour", "per",  "fur"};
    return std::any_of(std::begin(kJoints), std::end(kJoints), [&word](const char *j) { return word == j; });
}

// The words of a dish name that say what the dish is weigh more: the word that ends the name's
// first part, where English and German put it ("Chicken Tortilla Soup", "Burger Sauce Recipe",
// "Kartoffelsuppe mit Speck"), and the first word, where the Romance languages put it ("Sopa de
// pollo", "Tarte aux fraises").
std::vector<Match> NameMatches(const std::string &utf8) {
    std::vector<Match> matches = MatchesIn(utf8);
    Cp1252Report ignored;
    const std::string text = Utf8ToCp1252(utf8, ignored);
    const std::vector<Token> tokens = Tokens(text);
    size_t start = 0;
    // Leading fillers are skipped, so "Receta de sopa" starts its head at "sopa".
    while (start < tokens.size() && IsFiller(tokens[start].folded)) {
        ++start;
    }
    size_t end = start; // one past the first part's last word
    while (end < tokens.size()) {
        // A joint word ends the head before itself. For example, "Kartoffelsuppe mit Speck" has
        // the one-word head "Kartoffelsuppe".
        if (end > start && EndsHead(tokens[end].folded)) {
            break;
        }
        ++end;
        if (end < tokens.size()) {
            const std::string between = text.substr(tokens[end - 1].end, tokens[end].begin - tokens[end - 1].end);
            // The head also ends where the gap before the next word holds one of these punctuation
            // bytes, or a spaced hyphen. "Tarta: versión rápida" therefore heads with "Tarta"
            // alone.
            if (between.find_first_of("(:|,;!/\x96\x97") != std::string::npos ||
                between.find(" - ") != std::string::npos) {
                break;
            }
        }
    }
    // Trailing fillers are dropped, but at least one word is always kept. For example, "Burger
    // Sauce Recipe" ends its head at "sauce", which rises to 4 and beats "burger" at 3.
    while (end > start + 1 && IsFiller(tokens[end - 1].folded)) {
        --end;
    }
    for (Match &match : matches) {
        // A match that ends the head gets +2 and not the first-word +1 as well, so a one-word head
        // gets +2 only.
        if (end > start && match.last == end - 1) {
            match.entry.weight += 2;
        } else if (match.first == start) {
            match.entry.weight += 1;
        }
    }
    return matches;
}

// A match together with the recipe field it came from, which is reported in the choice.
struct Candidate {
    Match match;
    const char *where;
};

} // namespace

// The choice runs in three stages: a category named exactly, then the heaviest word of the labels
// and the dish name, then scores from the ingredient lines. Each stage returns as soon as it is
// decisive.
CategoryChoice ChooseCategory(const FoundRecipe &recipe) {
    // A category of the catalogue by its very name, as this program's export writes it.
    for (const std::string &text : recipe.categories) {
        for (int n = 1; n <= kCategoryCount; ++n) {
            // The catalogue name is converted to UTF-8 and compared byte for byte, so case and
            // marks must match. The first label, in label order, that names a category wins.
            if (text == Cp1252ToUtf8(CategoryCatalogue.displayName[n])) {
                return CategoryChoice{n, text, "recipeCategory"};
            }
        }
    }
    // The page's labels and the dish name: the heaviest word, the first of the heaviest.
    std::vector<Candidate> candidates;
    // Matches are appended in call order: labels, then the name, then cuisines, then keywords.
    // Because `best` changes only on a strictly heavier weight, that order breaks ties.
    const auto add = [&candidates](std::vector<Match> matches, const char *where) {
        for (Match &match : matches) {
            candidates.push_back(Candidate{std::move(match), where});
        }
    };
    for (const std::string &text : recipe.categories) {
        add(MatchesIn(text), "recipeCategory");
    }
    add(NameMatches(recipe.name), "el nombre");
    for (const std::string &text : recipe.cuisines) {
        add(MatchesIn(text), "recipeCuisine");
    }
    for (const std::string &text : recipe.keywords) {
        add(MatchesIn(text), "keywords");
    }
    const Candidate *best = nullptr;
    for (const Candidate &candidate : candidates) {
        if (best == nullptr || candidate.match.entry.weight > best->match.entry.weight) {
            best = &candidate;
        }
    }
    // A weight of kIngredient or more decides at once. That covers any kDish word, a kIngredient
    // word in a label, or a name word raised by its place in the name.
    if (best != nullptr && best->match.entry.weight >= kIngredient) {
        return CategoryChoice{best->match.entry.category, best->match.word, best->where};
    }
    // The ingredients, each line by its weightiest word, the first three lines counting double.
    std::array<int, 30> score{};
    std::array<std::string, 30> firstWord;
    int lineNumber = 0;
    for (const std::string &line : recipe.ingredients) {
        const Match *heaviest = nullptr;
        const std::vector<Match> matches = MatchesIn(line);
        // A line holding a kVoidsLine phrase scores nothing, but it still counts toward the first
        // three lines. For example, in "1 l de caldo de pollo" the phrase "caldo de pollo" voids
        // the line, so "pollo" does not score chicken.
        if (std::any_of(matches.begin(), matches.end(),
                        [](const Match &match) { return match.entry.inIngredients == kVoidsLine; })) {
            ++lineNumber;
            continue;
        }
        for (const Match &match : matches) {
            // Only words worth something in ingredients count. A strict > keeps the first of
            // equals, so "pollo con arroz" scores chicken, not rice.
            if (match.entry.inIngredients > 0 &&
                (heaviest == nullptr || match.entry.inIngredients > heaviest->entry.inIngredients)) {
                heaviest = &match;
            }
        }
        if (heaviest != nullptr) {
            const auto category = static_cast<size_t>(heaviest->entry.category);
            // For example, "400 g de pasta", "2 huevos" and "100 g de panceta" give pasta 2×2 = 4,
            // eggs 1×2 = 2 and meat 1×2 = 2.
            score[category] += heaviest->entry.inIngredients * (lineNumber < 3 ? 2 : 1);
            // The category's reported word is the first one that scored for it, as written in its
            // line.
            if (firstWord[category].empty()) {
                firstWord[category] = heaviest->word;
            }
        }
        ++lineNumber;
    }
    size_t top = 0;
    // Category 0 is never scored, so top stays 0 when no line scored anything. A strict > keeps
    // the lowest-numbered category among equal scores.
    for (size_t n = 1; n < score.size(); ++n) {
        if (score[n] > score[top]) {
            top = n;
        }
    }
    // Here a remaining label or name word still wins unless the ingredients reach 2 × kIngredient
    // = 4 points. With the pasta lines above, 4 is not below 4, so pasta wins over a single
    // "dessert" label.
    if (best != nullptr && (score[top] < 2 * kIngredient || best->match.entry.weight > kLeans)) {
        return CategoryChoice{best->match.entry.category, best->match.word, best->where};
    }
    if (score[top] > 0) {
        return CategoryChoice{static_cast<int>(top), firstWord[top], "los ingredientes"};
    }
    // When no label, name word or ingredient pointed anywhere, the default CategoryChoice is
    // returned.
    return CategoryChoice{};
}
