// The pages of the sidebar, in order, with their icons and hints.
import {
  BookUser, ChartColumn, ChartPie, FileText, LayoutDashboard, List, ListChecks, Receipt, TrendingUp, type LucideIcon,
} from "lucide-react";
import type { PageName } from "../core/navigation";

export interface SidebarPage {
  label: string;
  page: PageName;
  hint: string;
  icon: LucideIcon;
}

export const SIDEBAR_PAGES: SidebarPage[] = [
  { label: "Обзор", page: "overview", icon: LayoutDashboard, hint: "Главное за период: капитал, поступления и траты, крупные категории и что требует внимания." },
  { label: "Лента", page: "feed", icon: List, hint: "Все операции всех счетов по дням. Нажмите на операцию — подробности и категория." },
  { label: "Аналитика", page: "analytics", icon: ChartColumn, hint: "Куда уходят деньги: траты и поступления по месяцам и категориям, капитал во времени." },
  { label: "Распределение", page: "distribution", icon: ChartPie, hint: "План для зарплаты: сколько отложить на обязательное, в конверты и в накопления." },
  { label: "Инвестиции", page: "invest", icon: TrendingUp, hint: "Портфель Т-Инвестиций: доходность против инфляции, купоны, ИИС." },
  { label: "Налоги", page: "tax", icon: Receipt, hint: "НДФЛ за год по факту: с зарплаты, процентов по вкладам и инвестиций." },
  { label: "Выписки", page: "statements", icon: FileText, hint: "Загрузить PDF-выписки или получить их из веб-версии Т-Банка; какие месяцы уже есть." },
  { label: "Полнота данных", page: "completeness", icon: ListChecks, hint: "Каких выписок не хватает: пропуски между выписками и переводы без второй стороны." },
  { label: "Справочник", page: "directory", icon: BookUser, hint: "Кто есть кто в выписках: счета, люди и организации, категории и их правила." },
];
